/*
 * Starts an X server and a game as child processes and plays the user's part towards the game's
 * window through Xlib. XDisplay learns the display number from the server and connects to it;
 * GameProcess passes that display's name to its child, so the XDisplay has to exist first. The
 * window functions share the connection: a window found by title is focused, captured or asked to
 * close. Waiting is done by polling against a steady clock.
 */
#include "x_display.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace pm::e2e {

void Sleep(std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }

namespace {
// Xlib's default handler ends the program on a protocol error. A window can vanish between being
// listed and being queried, so errors are swallowed and callers go by the return values instead.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }
}  // namespace

XDisplay::XDisplay() {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe");
  server_ = ::fork();
  if (server_ == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // a test killed on its time-out takes its server along
    ::close(pipeFds[0]);
    const int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, 1);
    ::dup2(devnull, 2);
    // The write end stays open across exec, and the server reports on it the display number it
    // chose, followed by a newline.
    const std::string fd = std::to_string(pipeFds[1]);
    ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  // Reading ends at the newline or at end of file. End of file can only come because the parent
  // has closed its own write end, so a server that dies early leaves this empty rather than
  // blocking the test.
  std::string number;
  char c = 0;
  while (::read(pipeFds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
  ::close(pipeFds[0]);
  // A constructor that throws has no destructor run: the server it started is ended here.
  const auto fail = [this](const std::string& why) {
    // After a failed fork this is -1, which kill would take as every process it may signal.
    if (server_ > 0) {
      ::kill(server_, SIGTERM);
      ::waitpid(server_, nullptr, 0);
    }
    return std::runtime_error(why);
  };
  if (number.empty()) throw fail("Xvfb did not start");
  name_ = ":" + number;
  display_ = XOpenDisplay(name_.c_str());
  if (display_ == nullptr) throw fail("cannot connect to " + name_);
  XSetErrorHandler(IgnoreXErrors);
  XAutoRepeatOff(display_);  // a held key must not repeat
  XSync(display_, False);
}

XDisplay::~XDisplay() {
  // The connection is closed while the server still lives, as Xlib treats a lost connection as
  // fatal.
  if (display_ != nullptr) XCloseDisplay(display_);
  if (server_ > 0) {
    ::kill(server_, SIGTERM);
    int status = 0;
    ::waitpid(server_, &status, 0);
  }
}

int XDisplay::Run(const std::string& command) const {
  const std::string full = "DISPLAY=" + name_ + " " + command;
  const int status = std::system(full.c_str());
  // A shell ended by a signal has no exit status and gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

GameProcess::GameProcess(const XDisplay& x, const GameLaunch& launch) {
  const std::string program = launch.program.string();
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : launch.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // This comes before the output is opened, so a relative output path is resolved in the working
    // folder. An empty working folder makes chdir fail, and the child exits with 126.
    if (::chdir(launch.workingFolder.c_str()) != 0) ::_exit(126);
    if (!launch.output.empty()) {
      const int out = ::open(launch.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) ::_exit(126);
      ::close(out);
    }
    ::setenv("DISPLAY", x.name().c_str(), 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Applied after the defaults above so that a launch can override them, as WineGameLaunch does
    // by unsetting SDL_AUDIODRIVER.
    for (const auto& [name, value] : launch.env) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
}

GameProcess::~GameProcess() {
  // A stored status means the child was already reaped, and its pid may since belong to another
  // process.
  if (!status_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

std::optional<int> GameProcess::WaitExit(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!status_) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // Death by a signal is reported as a shell does: SIGKILL, 9, gives 137. Keeping the status
      // lets later calls answer without waiting again for a reaped child.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (std::chrono::steady_clock::now() > end) break;
    Sleep(std::chrono::milliseconds(20));
  }
  return status_;
}

bool GameProcess::Running() { return !WaitExit(std::chrono::milliseconds(0)); }

std::string WindowTitle(Display* d, Window w) {
  XTextProperty prop;
  std::string title;
  if (XGetWMName(d, w, &prop) != 0 && prop.value != nullptr) {
    title.assign(reinterpret_cast<const char*>(prop.value), prop.nitems);
    XFree(prop.value);
  }
  return title;
}

// Looks only at direct children of the root, at least once even with a zero timeout, and returns 0
// when none matches.
Window FindWindow(Display* d, const std::string& caption, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  do {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n) != 0) {
      Window found = 0;
      for (unsigned int i = 0; i < n && found == 0; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, children[i], &a) != 0 && a.map_state == IsViewable &&
            WindowTitle(d, children[i]) == caption) {
          found = children[i];
        }
      }
      if (children != nullptr) XFree(children);
      if (found != 0) return found;
    }
    Sleep(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < end);
  return 0;
}

void Focus(Display* d, Window w) {
  XWindowAttributes a;
  XGetWindowAttributes(d, w, &a);
  XWarpPointer(d, None, w, 0, 0, 0, 0, a.width / 2, a.height / 2);
  XSetInputFocus(d, w, RevertToPointerRoot, CurrentTime);
  XSync(d, False);
}

// On failure the result is 0 by 0 with no pixels, so check the size before using At. Pixels are
// stored by row: in a window 640 wide, x 3 and y 2 land at index 2 * 640 + 3 = 1283.
Screenshot Capture(Display* d, Window w) {
  XWindowAttributes a;
  Screenshot shot;
  if (XGetWindowAttributes(d, w, &a) == 0) return shot;
  XImage* image = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes,
                            ZPixmap);
  if (image == nullptr) return shot;
  shot.width = a.width;
  shot.height = a.height;
  shot.pixels.resize(static_cast<size_t>(a.width) * a.height);
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      shot.pixels[static_cast<size_t>(y) * a.width + x] = static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
  XDestroyImage(image);
  return shot;
}

void RequestClose(Display* d, Window w) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the event goes to the client that created the window. Nothing here
  // waits for it to react; WaitExit can do that.
  XSendEvent(d, w, False, NoEventMask, &e);
  XSync(d, False);
}

}  // namespace pm::e2e
