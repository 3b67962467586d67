// What the web tests read of the page and send to it, on the browser's thread (declared in
// WebProbe.h): the window's canvas and its pixels, the viewport, the title, the icon, the error
// element, and events made as the browser would make them for the user's input.

mergeInto(LibraryManager.library, {
  $ProbeCanvasElement: function() { return document.getElementById('korvenel-window'); },

  // Into Out: exists, width, height, CSS width and height in hundredths of a pixel, shown,
  // has the keyboard, can take it (tabIndex >= 0).
  ProbeCanvas__deps: ['$ProbeCanvasElement'],
  ProbeCanvas__proxy: 'sync',
  ProbeCanvas__sig: 'vi',
  ProbeCanvas: function(out) {
    var canvas = ProbeCanvasElement();
    var values = [0, 0, 0, 0, 0, 0, 0, 0];
    if (canvas) {
      var box = canvas.getBoundingClientRect();
      values = [1, canvas.width, canvas.height, Math.round(box.width * 100),
                Math.round(box.height * 100), getComputedStyle(canvas).display !== 'none' ? 1 : 0,
                document.activeElement === canvas ? 1 : 0, canvas.tabIndex >= 0 ? 1 : 0];
    }
    for (var i = 0; i < values.length; ++i) HEAP32[(out >> 2) + i] = values[i];
  },

  // The canvas's pixels, 0x00RRGGBB each, Width by Height from its top-left corner.
  ProbeCanvasPixels__deps: ['$ProbeCanvasElement'],
  ProbeCanvasPixels__proxy: 'sync',
  ProbeCanvasPixels__sig: 'viii',
  ProbeCanvasPixels: function(out, width, height) {
    var data = ProbeCanvasElement().getContext('2d').getImageData(0, 0, width, height).data;
    for (var i = 0; i < width * height; ++i)
      HEAPU32[(out >> 2) + i] = (data[4 * i] << 16) | (data[4 * i + 1] << 8) | data[4 * i + 2];
  },

  // Into Out: innerWidth, innerHeight, devicePixelRatio in thousandths.
  ProbeViewport__proxy: 'sync',
  ProbeViewport__sig: 'vi',
  ProbeViewport: function(out) {
    HEAP32[out >> 2] = window.innerWidth;
    HEAP32[(out >> 2) + 1] = window.innerHeight;
    HEAP32[(out >> 2) + 2] = Math.round(window.devicePixelRatio * 1000);
  },

  ProbeTitle__proxy: 'sync',
  ProbeTitle__sig: 'vii',
  ProbeTitle: function(out, size) { stringToUTF8(document.title, out, size); },

  // Into Out: how many icon links, and the width and height in the PNG header of the last.
  ProbeIcon__proxy: 'sync',
  ProbeIcon__sig: 'vi',
  ProbeIcon: function(out) {
    var links = document.querySelectorAll('link[rel~="icon"]');
    var values = [links.length, 0, 0];
    var prefix = 'data:image/png;base64,';
    if (links.length && links[links.length - 1].href.startsWith(prefix)) {
      var png = atob(links[links.length - 1].href.substring(prefix.length));
      var word = function(at) {
        return ((png.charCodeAt(at) << 24) | (png.charCodeAt(at + 1) << 16) |
                (png.charCodeAt(at + 2) << 8) | png.charCodeAt(at + 3)) >>> 0;
      };
      values = [links.length, word(16), word(20)];
    }
    for (var i = 0; i < values.length; ++i) HEAP32[(out >> 2) + i] = values[i];
  },

  // The error element's text while it is shown, else nothing.
  ProbeError__proxy: 'sync',
  ProbeError__sig: 'vii',
  ProbeError: function(out, size) {
    var element = document.getElementById('korvenel-error');
    var shown = element && !element.hidden && getComputedStyle(element).display !== 'none';
    stringToUTF8(shown ? element.textContent : '', out, size);
  },

  // A pointer event of Type (a string) at the middle of device pixel (X, Y) of the canvas,
  // with Button (0 the left one). 0 without a canvas.
  ProbePointer__deps: ['$ProbeCanvasElement'],
  ProbePointer__proxy: 'sync',
  ProbePointer__sig: 'iiiii',
  ProbePointer: function(type, x, y, button) {
    var canvas = ProbeCanvasElement();
    if (!canvas) return 0;
    var box = canvas.getBoundingClientRect();
    canvas.dispatchEvent(new PointerEvent(UTF8ToString(type), {
      bubbles: true,
      cancelable: true,
      pointerId: 1,
      isPrimary: true,
      button: button,
      clientX: box.left + (x + 0.5) * box.width / canvas.width,
      clientY: box.top + (y + 0.5) * box.height / canvas.height,
    }));
    return 1;
  },

  // A key event of Type with Key (KeyboardEvent.key); 1 when the page kept the browser from
  // acting on it.
  ProbeKey__deps: ['$ProbeCanvasElement'],
  ProbeKey__proxy: 'sync',
  ProbeKey__sig: 'iii',
  ProbeKey: function(type, key) {
    var event = new KeyboardEvent(UTF8ToString(type),
                                  {key: UTF8ToString(key), bubbles: true, cancelable: true});
    ProbeCanvasElement().dispatchEvent(event);
    return event.defaultPrevented ? 1 : 0;
  },

  // The canvas gaining (1) or losing (0) the keyboard, as the browser reports it.
  ProbeFocus__deps: ['$ProbeCanvasElement'],
  ProbeFocus__proxy: 'sync',
  ProbeFocus__sig: 'vi',
  ProbeFocus: function(focused) {
    ProbeCanvasElement().dispatchEvent(new FocusEvent(focused ? 'focus' : 'blur'));
  },

  // The page reported visible again (it is, in a headless browser).
  ProbeShownAgain__proxy: 'sync',
  ProbeShownAgain__sig: 'v',
  ProbeShownAgain: function() { document.dispatchEvent(new Event('visibilitychange')); },
});
