// Put into the page before its own scripts run (the tests' evaluateOnNewDocument). It watches
// every picture the game puts on the canvas, and on request plays the page's time faster.
//
// window.pmWatch:
//   count, times        pictures put so far, and when (real milliseconds of the page)
//   arm(refs)           refs: [{name, x, y, w, h, rgb (base64 RGB)}]; each is looked for in
//                       the canvas now and in every picture from now on
//   seen(name)          {put, at} of the first picture that held it, or null
//   inkAt()             the share of pixels that are not black in the game's 360 x 360 picture
//                       of the last put (a name entry's black screen has very little)
//   busy                with #pm-measure: real milliseconds spent in timer callbacks (the
//                       game's work between its sleeps) and inside putImageData, summed
//
// window.pmClock.hold(ms), .release(): the page's clock (performance.now) stands at ms until
// released, then goes on from there (#pm-hold=MS in the address: held from the start). The game seeds its random source from its clock when a
// game or a replay starts: held at 0, a replay starts as the desktop replay checker starts it.
//
// Faster time (#pm-speed=N in the address): the page's clock runs N times as fast, and timers
// wait N times less (short waits are taken at once), so the game plays N times as fast as far
// as its work allows. Nothing else changes: a replay or a game plays the same frames, sooner.
(() => {
  const realNow = performance.now.bind(performance);
  const params = new URLSearchParams(location.hash.slice(1));
  const speed = Number(params.get('pm-speed')) || 1;
  const measure = params.has('pm-measure');
  const busy = { timerMs: 0, putMs: 0 };
  const realSetTimeout = window.setTimeout.bind(window);
  // The page's clock: from a value at a moment of real time, at the speed; or held still.
  let anchor = { value: realNow(), real: realNow() };
  let held = params.has('pm-hold') ? Number(params.get('pm-hold')) : null;
  performance.now = () => (held !== null ? held : anchor.value + (realNow() - anchor.real) * speed);
  window.pmClock = {
    hold(value) { held = value; },
    release() {
      if (held === null) return;
      anchor = { value: held, real: realNow() };
      held = null;
    },
  };
  if (speed !== 1) {
    const channel = new MessageChannel();
    const queue = [];
    channel.port1.onmessage = () => queue.shift()?.();
    window.setTimeout = (f, ms = 0, ...rest) => {
      const wait = ms / speed;
      if (wait >= 4) return realSetTimeout(f, wait, ...rest);
      queue.push(() => f(...rest));
      channel.port2.postMessage(0);
      return 0;
    };
  } else if (measure) {
    window.setTimeout = (f, ms, ...rest) => realSetTimeout(() => {
      const start = realNow();
      try {
        f(...rest);
      } finally {
        busy.timerMs += realNow() - start;
      }
    }, ms);
  }

  const watch = { count: 0, times: [], refs: [], busy, last: null };
  const matches = (image, ref) => {
    const { data, width } = image;
    if (ref.x + ref.w > width || ref.y + ref.h > image.height) return false;
    for (let y = 0; y < ref.h; ++y) {
      let i = ((ref.y + y) * width + ref.x) * 4;
      let j = y * ref.w * 3;
      for (let x = 0; x < ref.w; ++x, i += 4, j += 3) {
        if (data[i] !== ref.rgb[j] || data[i + 1] !== ref.rgb[j + 1] || data[i + 2] !== ref.rgb[j + 2]) return false;
      }
    }
    return true;
  };
  const look = (image, at) => {
    for (const ref of watch.refs) {
      if (!ref.seen && matches(image, ref)) ref.seen = { put: watch.count, at };
    }
  };
  watch.arm = (refs) => {
    for (const r of refs) {
      const rgb = Uint8Array.from(atob(r.rgb), (c) => c.charCodeAt(0));
      watch.refs = watch.refs.filter((old) => old.name !== r.name);
      watch.refs.push({ ...r, rgb, seen: null });
    }
    const canvas = document.getElementById('canvas');
    const context = canvas && canvas.getContext('2d');
    if (context) look(context.getImageData(0, 0, canvas.width, canvas.height), realNow());
  };
  watch.seen = (name) => watch.refs.find((r) => r.name === name)?.seen ?? null;
  watch.inkAt = () => {
    const image = watch.last;
    if (!image) return 1;
    let ink = 0;
    let all = 0;
    for (let y = 2; y < 362; y += 2) {
      for (let x = 36; x < 396; x += 2, ++all) {
        const i = (y * image.width + x) * 4;
        if (image.data[i] | image.data[i + 1] | image.data[i + 2]) ++ink;
      }
    }
    return ink / all;
  };

  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (image, ...rest) {
    const start = realNow();
    put.call(this, image, ...rest);
    if (measure) busy.putMs += realNow() - start;
    ++watch.count;
    watch.times.push(start);
    watch.last = image;
    if (watch.refs.length) look(image, start);
  };
  window.pmWatch = watch;
})();
