/*
 * Checks which server addresses ParseWorldServer takes and what it makes of them. An accepted
 * address yields a base without slashes at its end, to which Url appends a path as it stands. A
 * refused one yields no server and a reason of one line.
 */
#include "online/world_server.h"

#include <gtest/gtest.h>

namespace pm {
namespace {

TEST(WorldServer, AddressesTakenWithTheirBaseAndUrls) {
  struct Case {
    const char* text;
    const char* base;
  };
  for (const Case& c : {Case{"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
                        Case{"https://ranking.example/", "https://ranking.example"},
                        Case{"https://ranking.example/pelmarrow//", "https://ranking.example/pelmarrow"},
                        Case{"http://[::1]:9000", "http://[::1]:9000"}}) {
    std::string why;
    const std::optional<WorldServer> server = ParseWorldServer(c.text, why);
    ASSERT_TRUE(server) << c.text << ": " << why;
    EXPECT_EQ(server->base, c.base);
    EXPECT_EQ(server->Url("/api/v1/top"), std::string(c.base) + "/api/v1/top");
  }
}

TEST(WorldServer, AddressesRefusedWithOneLine) {
  // Ports 0 and 65536 lie just outside the valid range. A query or fragment is refused too: a path
  // appended to the base would end up inside it.
  for (const char* text : {"", "ftp://host", "host:8080", "http://", "http://:80", "http://host:0", "http://host:65536",
                           "http://host:8x", "http://user@host", "http://host/a b", "http://host/?q", "http://host/#f",
                           "http://[::1", "http://host\n"}) {
    std::string why;
    EXPECT_FALSE(ParseWorldServer(text, why)) << text;
    EXPECT_FALSE(why.empty()) << text;
    EXPECT_EQ(why.find('\n'), std::string::npos);
  }
}

}  // namespace
}  // namespace pm
