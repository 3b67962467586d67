// The page's side of the web display (declared in WebPage.h): the window's canvas, its
// listeners and the copies into it, and the elements that tell assistive technology what the
// canvas shows. Every function runs on the browser's thread, the only one that reaches the
// document; the program's thread waits for each (__proxy: 'sync').

mergeInto(LibraryManager.library, {
  // The one window: its element, canvas, 2D context, listeners and accessible elements, on the
  // browser's thread.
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

  KorvenelPageCreate__deps: ['$KorvenelPage', '$KorvenelPageEvents', '$KorvenelPageKeys'],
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

    // The window's element: the canvas and, over it, the elements that carry what the canvas
    // shows to assistive technology (KorvenelPageNode), a region named by the caption.
    var view = document.createElement('div');
    view.id = 'korvenel-view';
    view.setAttribute('role', 'region');
    view.setAttribute('aria-label', UTF8ToString(caption));
    view.style.position = 'relative';
    view.style.flex = 'none';
    var canvas = document.createElement('canvas');
    canvas.id = 'korvenel-window';
    canvas.width = width;
    canvas.height = height;
    // Device pixels, one a surface pixel: the CSS size is the client size over the ratio.
    var ratio = window.devicePixelRatio || 1;
    canvas.style.width = width / ratio + 'px';
    canvas.style.height = height / ratio + 'px';
    canvas.style.display = 'none';
    canvas.style.outline = 'none';
    canvas.style.touchAction = 'none';
    canvas.tabIndex = 0;
    var context = canvas.getContext('2d', {alpha: false});
    context.fillStyle = '#' + (background >>> 0).toString(16).padStart(6, '0');
    context.fillRect(0, 0, width, height);
    view.appendChild(canvas);
    (document.getElementById('korvenel') || document.body).appendChild(view);
    // The accessible elements lie over what they stand for and show nothing: the canvas keeps
    // every pixel and, since they let the pointer through, the mouse.
    if (!document.getElementById('korvenel-node-style')) {
      var style = document.createElement('style');
      style.id = 'korvenel-node-style';
      style.textContent =
          '#korvenel-view .korvenel-node { position: absolute; box-sizing: border-box; ' +
          'margin: 0; padding: 0; border: 0; outline: none; box-shadow: none; ' +
          'background: transparent; color: transparent; text-shadow: none; ' +
          'appearance: none; -webkit-appearance: none; pointer-events: none; ' +
          'user-select: none; overflow: hidden; white-space: nowrap; font: 12px sans-serif; }' +
          '#korvenel-view .korvenel-node::-moz-focus-inner { border: 0; padding: 0; }';
      document.head.appendChild(style);
    }

    // What the listeners post: TWebEvents' TPageEvent and TPageKey, whose numbers the build
    // writes from WebEvents.h (WebPageNumbers.js).
    var E = KorvenelPageEvents, K = KorvenelPageKeys;
    var post = function(kind, x, y, key) { _KorvenelWebPost(queue, kind, x, y, key); };
    var keys = {' ': K.Space, 'Enter': K.Enter, 'Tab': K.Tab, 'Escape': K.Escape};
    // Client coordinates in device pixels, whatever the canvas is scaled to.
    var at = function(e, kind) {
      var box = canvas.getBoundingClientRect();
      post(kind, Math.floor((e.clientX - box.left) * canvas.width / box.width),
           Math.floor((e.clientY - box.top) * canvas.height / box.height), K.Other);
    };
    // The keyboard is the window's while it is anywhere in its element: on the canvas, or on
    // the element of the control that has the focus (made.focus). Moving between the two is
    // no change of the window's.
    var inside = function(element) { return element instanceof Node && view.contains(element); };
    var made;
    // Centring leaves the window at a fraction of a device pixel wherever the viewport and the
    // canvas differ by an odd number of device pixels, or by a number the ratio does not
    // divide; a browser then either resamples the canvas or snaps it as it pleases. The
    // window's element is moved by that fraction, onto whole device pixels, whenever the
    // viewport changes.
    var place = function() {
      if (canvas.style.display === 'none') return;
      var ratio = window.devicePixelRatio || 1;
      view.style.left = view.style.top = '0';
      var box = view.getBoundingClientRect();
      var shift = function(at) { return (Math.round(at * ratio) - at * ratio) / ratio + 'px'; };
      view.style.left = shift(box.left);
      view.style.top = shift(box.top);
    };
    var listeners = [
      [window, 'resize', place],
      // The left button, held to the canvas while pressed, as a window holds the pointer. The
      // press gives the keyboard to the window, to its focused control's element, and the
      // browser moves it nowhere else.
      [canvas, 'pointerdown', function(e) {
        if (e.button !== 0) return;
        if (document.activeElement !== made.focus) made.focus.focus();
        // A pointer the browser does not track (an event a script made) cannot be held.
        try {
          canvas.setPointerCapture(e.pointerId);
        } catch (notTracked) {
        }
        at(e, E.MouseDown);
      }],
      [canvas, 'mousedown', function(e) { e.preventDefault(); }],
      [canvas, 'pointerup', function(e) {
        if (e.button === 0) at(e, E.MouseUp);
      }],
      // A press the browser takes back (a touch turned into a gesture, a pen gone out of
      // range) ends as a release outside the window, which clicks nothing.
      [canvas, 'pointercancel', function() { post(E.MouseUp, -1, -1, K.Other); }],
      [canvas, 'pointermove', function(e) { at(e, E.MouseMove); }],
      // The keys the window knows stay with it: Tab does not leave the window, Space does not
      // scroll the page, and neither Space nor Enter clicks the Start element: the program
      // presses its button from the keys, as on every display.
      [view, 'keydown', function(e) {
        var key = keys[e.key] || K.Other;
        if (key !== K.Other) e.preventDefault();
        post(E.KeyDown, 0, 0, key);
      }],
      [view, 'keyup', function(e) {
        var key = keys[e.key] || K.Other;
        if (key !== K.Other) e.preventDefault();
        post(E.KeyUp, 0, 0, key);
      }],
      // Focus and blur of the canvas or an element over it, taken on their way down to it.
      [view, 'focus', function(e) {
        if (inside(e.relatedTarget)) return;
        made.active = true;
        post(E.FocusIn, 0, 0, K.Other);
      }, true],
      [view, 'blur', function(e) {
        if (inside(e.relatedTarget)) return;
        made.active = false;
        post(E.FocusOut, 0, 0, K.Other);
      }, true],
      // A page shown again, or a canvas whose pixels the browser had to drop, is painted anew.
      [document, 'visibilitychange', function() {
        if (document.visibilityState === 'visible') post(E.Exposed, width, height, K.Other);
      }],
      [canvas, 'contextrestored', function() { post(E.Exposed, width, height, K.Other); }],
    ];
    listeners.forEach(function(l) { l[0].addEventListener(l[1], l[2], l[3] === true); });
    made = {view: view, canvas: canvas, context: context, listeners: listeners, ratio: ratio,
            post: post, nodes: [], focus: canvas, active: false, place: place};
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
    w.focus.focus();
    // The page stops showing start-up failures: the program shows its own from here on.
    document.dispatchEvent(new Event('korvenel-shown'));
  },

  // One node of the accessible model (TWebDisplay::ShowNode): the window's element for node 0,
  // else the node's element, made at its first call: a <button> for a push button, an element
  // of role img for an image, text for a label (Kind a TPageNode). Bounds in device pixels of
  // the client area; States' bits PageNodeEnabled and PageNodeFocused (the numbers of
  // WebPage.h, in WebPageNumbers.js). Only what differs is written, so that the page's own
  // accessibility tree sends events for the changes alone. A focused node's element takes the
  // keyboard while the window has it; one that loses the focus hands it back to the canvas.
  KorvenelPageNode__deps: ['$KorvenelPage', '$KorvenelPageEvents', '$KorvenelPageKeys',
                           '$KorvenelPageNodes', '$KorvenelPageNodeStates'],
  KorvenelPageNode__proxy: 'sync',
  KorvenelPageNode__sig: 'viiiiiiiii',
  KorvenelPageNode: function(index, kind, name, description, left, top, width, height,
                             states) {
    var w = KorvenelPage.window;
    if (!w) return;
    var set = function(element, attribute, value) {
      if (element.getAttribute(attribute) !== value) element.setAttribute(attribute, value);
    };
    name = UTF8ToString(name);
    if (index === 0) {
      set(w.view, 'aria-label', name);
      return;
    }
    var N = KorvenelPageNodes, S = KorvenelPageNodeStates;
    var E = KorvenelPageEvents, K = KorvenelPageKeys;
    var node = w.nodes[index];
    if (!node) {
      var element = document.createElement(kind === N.Button ? 'button' : 'div');
      element.className = 'korvenel-node';
      element.id = 'korvenel-node-' + index;
      if (kind === N.Image) element.setAttribute('role', 'img');
      // Assistive technology presses the button with a click of its element (keys and the
      // mouse reach the program through the window's listeners): the node's action. The
      // browser's focus entering the element asks the program to focus the node, unless the
      // program put it there itself (w.focus is the element it last gave the keyboard to).
      if (kind === N.Button) {
        element.type = 'button';
        var press = function() { w.post(E.Action, index, 0, K.Other); };
        var entered = function() {
          if (w.focus !== element) w.post(E.FocusRequest, index, 0, K.Other);
        };
        element.addEventListener('click', press);
        element.addEventListener('focus', entered);
        w.listeners.push([element, 'click', press], [element, 'focus', entered]);
      }
      // In the order a reader reads the window: row by row, left to right.
      node = {element: element, kind: kind, about: null, top: top, left: left};
      var before = function(a, b) { return a.top < b.top || (a.top === b.top && a.left < b.left); };
      var after = null;
      w.nodes.forEach(function(other) {
        if (other && before(node, other) && (!after || before(other, after))) after = other;
      });
      w.nodes[index] = node;
      w.view.insertBefore(element, after ? after.element : null);
    }
    var e = node.element;
    var box = {left: left, top: top, width: width, height: height};
    Object.keys(box).forEach(function(side) {
      var css = box[side] / w.ratio + 'px';
      if (e.style[side] !== css) e.style[side] = css;
    });
    if (kind === N.Image) set(e, 'aria-label', name);
    else if (e.textContent !== name) e.textContent = name;
    // The description is the text of a hidden element that describes the node.
    description = UTF8ToString(description);
    if (description && !node.about) {
      node.about = document.createElement('span');
      node.about.id = e.id + '-description';
      node.about.hidden = true;
      w.view.appendChild(node.about);
      e.setAttribute('aria-describedby', node.about.id);
    }
    if (node.about && node.about.textContent !== description)
      node.about.textContent = description;
    var enabled = (states & S.Enabled) !== 0, focused = (states & S.Focused) !== 0;
    if (focused) {
      w.focus = e;
      if (w.active && document.activeElement !== e) e.focus();
    } else if (w.focus === e) {
      w.focus = w.canvas;
      if (w.active && document.activeElement === e) w.canvas.focus();
    }
    // A disabled element cannot hold the keyboard: the canvas takes it first, so that the
    // window keeps it.
    if (kind === N.Button && e.disabled === enabled) {
      if (!enabled && document.activeElement === e) w.canvas.focus();
      e.disabled = !enabled;
    }
  },

  // The accessible model is gone (the window is about to be): its elements with it.
  KorvenelPageNodesClear__deps: ['$KorvenelPage'],
  KorvenelPageNodesClear__proxy: 'sync',
  KorvenelPageNodesClear__sig: 'v',
  KorvenelPageNodesClear: function() {
    var w = KorvenelPage.window;
    if (!w) return;
    if (w.view.contains(document.activeElement) && document.activeElement !== w.canvas)
      w.canvas.focus();
    w.focus = w.canvas;
    w.nodes.forEach(function(node) {
      if (!node) return;
      node.element.remove();
      if (node.about) node.about.remove();
    });
    w.nodes = [];
  },

  KorvenelPageDestroy__deps: ['$KorvenelPage'],
  KorvenelPageDestroy__proxy: 'sync',
  KorvenelPageDestroy__sig: 'v',
  KorvenelPageDestroy: function() {
    var w = KorvenelPage.window;
    if (!w) return;
    w.listeners.forEach(function(l) { l[0].removeEventListener(l[1], l[2], l[3] === true); });
    w.view.remove();
    KorvenelPage.window = null;
  },

  // The text comes whole, "korvenel: " and all, as index.html's own messages are shown.
  KorvenelPageError__proxy: 'sync',
  KorvenelPageError__sig: 'vi',
  KorvenelPageError: function(text) {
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
