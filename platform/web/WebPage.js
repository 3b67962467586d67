// The page's side of the web display (declared in WebPage.h): the window's canvas, its
// listeners and the copies into it. Every function runs on the browser's thread, the only one
// that reaches the document; the program's thread waits for each (__proxy: 'sync').

mergeInto(LibraryManager.library, {
  // The one window: its canvas, 2D context and listeners, on the browser's thread.
  $KorvenelPage: {window: null},

  KorvenelPageExists__proxy: 'sync',
  KorvenelPageExists__sig: 'i',
  KorvenelPageExists: function() {
    return typeof document === 'object' && document !== null ? 1 : 0;
  },

  KorvenelPageScreen__proxy: 'sync',
  KorvenelPageScreen__sig: 'vi',
  KorvenelPageScreen: function(size) {
    var ratio = window.devicePixelRatio || 1;
    HEAP32[size >> 2] = Math.round(window.innerWidth * ratio);
    HEAP32[(size >> 2) + 1] = Math.round(window.innerHeight * ratio);
  },

  KorvenelPageDensity__proxy: 'sync',
  KorvenelPageDensity__sig: 'i',
  KorvenelPageDensity: function() {
    return Math.round(96 * (window.devicePixelRatio || 1));
  },

  KorvenelPageCreate__deps: ['$KorvenelPage'],
  KorvenelPageCreate__proxy: 'sync',
  KorvenelPageCreate__sig: 'viiiiiiiii',
  KorvenelPageCreate: function(queue, frame, width, height, background, caption, icon,
                               iconWidth, iconHeight) {
    document.title = UTF8ToString(caption);
    if (iconWidth > 0) {
      var pixels = document.createElement('canvas');
      pixels.width = iconWidth;
      pixels.height = iconHeight;
      var drawing = pixels.getContext('2d');
      var image = drawing.createImageData(iconWidth, iconHeight);
      for (var i = 0; i < iconWidth * iconHeight; ++i) {
        var argb = HEAPU32[(icon >> 2) + i];
        image.data[4 * i] = (argb >>> 16) & 255;
        image.data[4 * i + 1] = (argb >>> 8) & 255;
        image.data[4 * i + 2] = argb & 255;
        image.data[4 * i + 3] = argb >>> 24;
      }
      drawing.putImageData(image, 0, 0);
      document.querySelectorAll('link[rel~="icon"]').forEach(function(old) { old.remove(); });
      var link = document.createElement('link');
      link.rel = 'icon';
      link.type = 'image/png';
      link.href = pixels.toDataURL('image/png');
      document.head.appendChild(link);
    }

    var canvas = document.createElement('canvas');
    canvas.id = 'korvenel-window';
    canvas.width = width;
    canvas.height = height;
    // Device pixels, one a surface pixel: the CSS size is the client size over the ratio.
    var ratio = window.devicePixelRatio || 1;
    canvas.style.width = width / ratio + 'px';
    canvas.style.height = height / ratio + 'px';
    canvas.style.display = 'none';
    canvas.style.position = 'relative';
    canvas.style.outline = 'none';
    canvas.style.touchAction = 'none';
    canvas.tabIndex = 0;
    var context = canvas.getContext('2d', {alpha: false});
    context.fillStyle = '#' + (background >>> 0).toString(16).padStart(6, '0');
    context.fillRect(0, 0, width, height);
    (document.getElementById('korvenel') || document.body).appendChild(canvas);

    // The numbers of TWebEventQueue::TPageEvent and TPageKey.
    var post = function(kind, x, y, key) { _KorvenelWebPost(queue, kind, x, y, key); };
    var keys = {' ': 1, 'Enter': 2, 'Tab': 3, 'Escape': 4};
    // Client coordinates in device pixels, whatever the canvas is scaled to.
    var at = function(e, kind) {
      var box = canvas.getBoundingClientRect();
      post(kind, Math.floor((e.clientX - box.left) * canvas.width / box.width),
           Math.floor((e.clientY - box.top) * canvas.height / box.height), 0);
    };
    // Centring leaves the canvas at a fraction of a device pixel wherever the viewport and the
    // canvas differ by an odd number of device pixels, or by a number the ratio does not
    // divide; a browser then either resamples it or snaps it as it pleases. The canvas is moved
    // by that fraction, onto whole device pixels, whenever the viewport changes.
    var place = function() {
      if (canvas.style.display === 'none') return;
      var ratio = window.devicePixelRatio || 1;
      canvas.style.left = canvas.style.top = '0';
      var box = canvas.getBoundingClientRect();
      var shift = function(at) { return (Math.round(at * ratio) - at * ratio) / ratio + 'px'; };
      canvas.style.left = shift(box.left);
      canvas.style.top = shift(box.top);
    };
    var listeners = [
      [window, 'resize', place],
      // The left button, held to the canvas while pressed, as a window holds the pointer.
      [canvas, 'pointerdown', function(e) {
        if (e.button !== 0) return;
        canvas.focus();
        // A pointer the browser does not track (an event a script made) cannot be held.
        try {
          canvas.setPointerCapture(e.pointerId);
        } catch (notTracked) {
        }
        at(e, 0);
      }],
      [canvas, 'pointerup', function(e) {
        if (e.button === 0) at(e, 1);
      }],
      // A press the browser takes back (a touch turned into a gesture, a pen gone out of
      // range) ends as a release outside the window, which clicks nothing.
      [canvas, 'pointercancel', function() { post(1, -1, -1, 0); }],
      [canvas, 'pointermove', function(e) { at(e, 2); }],
      // The keys the window knows stay with it: Tab does not leave the canvas, Space does not
      // scroll the page.
      [canvas, 'keydown', function(e) {
        var key = keys[e.key] || 0;
        if (key) e.preventDefault();
        post(3, 0, 0, key);
      }],
      [canvas, 'keyup', function(e) {
        var key = keys[e.key] || 0;
        if (key) e.preventDefault();
        post(4, 0, 0, key);
      }],
      [canvas, 'focus', function() { post(5, 0, 0, 0); }],
      [canvas, 'blur', function() { post(6, 0, 0, 0); }],
      // A page shown again, or a canvas whose pixels the browser had to drop, is painted anew.
      [document, 'visibilitychange', function() {
        if (document.visibilityState === 'visible') post(7, width, height, 0);
      }],
      [canvas, 'contextrestored', function() { post(7, width, height, 0); }],
    ];
    listeners.forEach(function(l) { l[0].addEventListener(l[1], l[2]); });
    var made = {canvas: canvas, context: context, listeners: listeners, place: place};
    KorvenelPage.window = made;

    // The presents (TPageFrame): whenever the state word is 1, its boxes go into the canvas
    // and the word back to 0, which wakes the program's thread. Waiting ends with the window.
    var state = frame >> 2;
    var serve = function() {
      if (KorvenelPage.window !== made) return;
      if (Atomics.load(HEAP32, state) === 1) {
        var count = HEAP32[state + 1], box = HEAP32[state + 2] >> 2, at = HEAP32[state + 3];
        for (var i = 0; i < count; ++i, box += 4) {
          var boxWidth = HEAP32[box + 2], boxHeight = HEAP32[box + 3];
          var image = context.createImageData(boxWidth, boxHeight);
          image.data.set(HEAPU8.subarray(at, at + boxWidth * boxHeight * 4));
          context.putImageData(image, HEAP32[box], HEAP32[box + 1]);
          at += boxWidth * boxHeight * 4;
        }
        Atomics.store(HEAP32, state, 0);
        Atomics.notify(HEAP32, state);
      }
      var waiting = Atomics.waitAsync(HEAP32, state, 0);
      if (waiting.async) waiting.value.then(serve);
      else Promise.resolve().then(serve);
    };
    serve();
  },

  KorvenelPageShow__deps: ['$KorvenelPage'],
  KorvenelPageShow__proxy: 'sync',
  KorvenelPageShow__sig: 'v',
  KorvenelPageShow: function() {
    var w = KorvenelPage.window;
    if (!w) return;
    w.canvas.style.display = 'block';
    w.place();
    w.canvas.focus();
    // The page stops showing start-up failures: the program shows its own from here on.
    document.dispatchEvent(new Event('korvenel-shown'));
  },

  KorvenelPageDestroy__deps: ['$KorvenelPage'],
  KorvenelPageDestroy__proxy: 'sync',
  KorvenelPageDestroy__sig: 'v',
  KorvenelPageDestroy: function() {
    var w = KorvenelPage.window;
    if (!w) return;
    w.listeners.forEach(function(l) { l[0].removeEventListener(l[1], l[2]); });
    w.canvas.remove();
    KorvenelPage.window = null;
  },

  KorvenelPageFatal__proxy: 'sync',
  KorvenelPageFatal__sig: 'vi',
  KorvenelPageFatal: function(text) {
    var element = document.getElementById('korvenel-error');
    if (!element) {
      element = document.createElement('pre');
      element.id = 'korvenel-error';
      document.body.appendChild(element);
    }
    element.textContent = UTF8ToString(text);
    element.hidden = false;
    element.style.display = 'block';
  },
});
