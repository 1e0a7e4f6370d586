#include "platform/web/page_window.h"

#include <SDL.h>
#include <emscripten.h>

#include <algorithm>
#include <string>
#include <utility>

namespace pm {

namespace {

// Notes when the canvas loses the keyboard (focus moves elsewhere in the page).
EM_JS(void, pm_page_watch_focus, (), {
  Module.canvas.addEventListener("blur", () => { Module.pelmarrowKeysLost = true; });
});

EM_JS(int, pm_page_keys_lost, (), {
  const lost = !!Module.pelmarrowKeysLost;
  Module.pelmarrowKeysLost = false;
  return lost;
});

// The page's side of the wait: the wait under way (its end, called once, by its timer or by an
// event), and whether a wake was asked for while the program ran. SDL's own listeners queue
// the events; the wait ends with a message posted beside them, which the page delivers only
// after every listener of the event has run, whatever order they were added in: the event is
// then in SDL's queue when the program looks. Only the events the game reads end it (the
// mouse's moves do not).
EM_JS(void, pm_page_watch_events, (), {
  const waiter = { end: null, posted: false, woken: false };
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    waiter.posted = false;
    if (waiter.end) waiter.end();
  };
  const wake = () => {
    if (!waiter.end || waiter.posted) return;
    waiter.posted = true;
    channel.port2.postMessage(0);
  };
  for (const type of ["keydown", "keyup", "mousedown", "blur", "focus"]) Module.canvas.addEventListener(type, wake);
  for (const type of ["mouseup", "visibilitychange", "fullscreenchange"]) document.addEventListener(type, wake);
  for (const type of ["focus", "blur", "resize"]) window.addEventListener(type, wake);
  waiter.wake = wake;
  Module.pelmarrowWaiter = waiter;
});

// A wake asked for while the program runs makes the next wait return at once. One asked for
// from the page's events while the program waits (a request of the page's fetch that has
// finished calls into the program from there) ends that wait, by a message as an event does:
// the wait cannot end inside a call into the program.
EM_JS(void, pm_page_wake, (), {
  const waiter = Module.pelmarrowWaiter;
  if (waiter.end) {
    waiter.wake();
  } else {
    waiter.woken = true;
  }
});

EM_JS(int, pm_page_take_wake, (), {
  const woken = Module.pelmarrowWaiter.woken;
  Module.pelmarrowWaiter.woken = false;
  return woken;
});

// Suspends the program (asyncify: the name's prefix marks it as a call that may suspend) until
// the time is up or an event for the game comes: one timer, no polling. The program resumes
// as after emscripten's own sleep (kept alive meanwhile; its end, when it returns from main,
// ends the page's program). A timer in a hidden page comes late (the browser throttles it),
// but the page's showing again is an event and ends the wait at once.
#define PM_PAGE_SCRIPT(...) #__VA_ARGS__
_EM_JS(void, pm_page_wait, __asyncjs__pm_page_wait, (int ms), PM_PAGE_SCRIPT({
  Asyncify.handleSleep((wakeUp) => {
    const waiter = Module.pelmarrowWaiter;
    let timer = 0;
    let done = false;
    const end = () => {
      if (done) return;
      done = true;
      if (waiter.end === end) waiter.end = null;
      clearTimeout(timer);
      runtimeKeepalivePop();
      callUserCallback(wakeUp);
    };
    runtimeKeepalivePush();
    waiter.end = end;
    timer = setTimeout(end, ms);
  });
}));
#undef PM_PAGE_SCRIPT

// Copies a rectangle of the window surface (32-bit pixels, red in the lowest byte, the fourth
// byte unused) to the canvas. The canvas's picture is kept between copies as an ImageData of
// the canvas's size, and only the rectangle is converted into it from the program's memory
// and put on the canvas: a frame that changes little costs little.
EM_JS(void, pm_page_put, (const void* pixels, int pitch, int width, int height, int x, int y, int w, int h), {
  const canvas = Module.canvas;
  let put = Module.pelmarrowPut;
  if (!put || put.canvas !== canvas || put.image.width !== width || put.image.height !== height) {
    const context = canvas.getContext("2d");
    const image = context.createImageData(width, height);
    put = Module.pelmarrowPut = { canvas, context, image, data: new Uint32Array(image.data.buffer) };
  }
  const data = put.data;
  const heap = HEAPU32;  // read anew each time: the memory may have grown
  const stride = pitch >> 2;
  for (let row = y; row < y + h; ++row) {
    let from = (pixels >> 2) + row * stride + x;
    let to = row * width + x;
    const end = to + w;
    while (to < end) data[to++] = heap[from++] | 0xff000000;
  }
  put.context.putImageData(put.image, 0, 0, x, y, w, h);
});

// The name of the file the page last put into the program's file system for a drop (a replay
// dropped on the page, or chosen to be watched), copied into out; empty when there is none.
EM_JS(void, pm_page_dropped_name, (char* out, int size), {
  stringToUTF8(Module.pelmarrowDropped || "", out, size);
});

SdlWindowOptions CopyingChangesOnly(SdlWindowOptions options) {
  options.sendToScreen = [](SDL_Surface& s, const SDL_Rect& part) {
    SDL_Rect r;
    const SDL_Rect all{0, 0, s.w, s.h};
    if (!SDL_IntersectRect(&part, &all, &r)) return;
    pm_page_put(s.pixels, s.pitch, s.w, s.h, r.x, r.y, r.w, r.h);
  };
  return options;
}

}  // namespace

// Called by the page when a file was dropped on it (or chosen to be watched) and put into the
// program's file system: the game takes it as the desktop takes a file dropped on its window,
// through SDL's own event, and the wait under way ends. The page calls it between the
// program's steps, never inside one.
extern "C" EMSCRIPTEN_KEEPALIVE void pm_page_drop() {
  char name[1024] = {};
  pm_page_dropped_name(name, sizeof name);
  if (name[0] == '\0') return;
  SDL_Event e{};
  e.type = SDL_DROPFILE;
  e.drop.file = SDL_strdup(name);  // SDL's to free, with the event
  if (e.drop.file == nullptr || SDL_PushEvent(&e) != 1) {
    SDL_free(e.drop.file);
    return;
  }
  pm_page_wake();
}

PageWindow::PageWindow(const SdlWindowOptions& options, std::function<void()> onFirstKey)
    : window_(CopyingChangesOnly(options)), onFirstKey_(std::move(onFirstKey)) {
  pm_page_watch_focus();
  pm_page_watch_events();
}

void PageWindow::SetEventSink(EventSink* sink) {
  sink_ = sink;
  window_.SetEventSink(sink == nullptr ? nullptr : this);
}

void PageWindow::DoEvents() {
  // Every held key is released, as SDL does itself when the whole window loses the keyboard.
  if (pm_page_keys_lost()) SDL_ResetKeyboard();
  window_.DoEvents();
}

// Asleep, the program costs the page nothing; a key or a click that comes meanwhile is queued
// by the page's SDL and ends the sleep.
void PageWindow::WaitEvents(uint32_t ms) {
  if (pm_page_take_wake() || ms == 0 || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return;
  pm_page_wait(static_cast<int>(std::min<uint32_t>(ms, 1u << 30)));
}

void PageWindow::Wake() { pm_page_wake(); }

void PageWindow::OnKeyDown(int16_t key, int16_t typed) {
  if (onFirstKey_) std::exchange(onFirstKey_, nullptr)();
  sink_->OnKeyDown(key, typed);
}

}  // namespace pm
