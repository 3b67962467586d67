// The browser's text drawing for the web font engine (WebFonts.cpp): an OffscreenCanvas of the
// calling thread, the program's, on which one glyph at a time is drawn and read back. These run
// on the thread that calls them; a thread without OffscreenCanvas (node's) draws no text here.

mergeInto(LibraryManager.library, {
  $KorvenelText: {context: null},

  KorvenelTextAvailable__deps: ['$KorvenelText'],
  KorvenelTextAvailable__sig: 'i',
  KorvenelTextAvailable: function() {
    if (KorvenelText.context) return 1;
    if (typeof OffscreenCanvas === 'undefined') return 0;
    try {
      KorvenelText.context =
          new OffscreenCanvas(64, 64).getContext('2d', {willReadFrequently: true});
    } catch (e) {
      KorvenelText.context = null;
    }
    return KorvenelText.context ? 1 : 0;
  },

  // The ascent and descent of the face that Font (a CSS font, UTF-8) comes to, in pixels at
  // its size, into Extent[0] and Extent[1].
  KorvenelTextFace__deps: ['$KorvenelText'],
  KorvenelTextFace__sig: 'vii',
  KorvenelTextFace: function(font, extent) {
    var context = KorvenelText.context;
    context.font = UTF8ToString(font);
    var metrics = context.measureText('Hg');
    HEAP32[extent >> 2] = Math.round(metrics.fontBoundingBoxAscent);
    HEAP32[(extent >> 2) + 1] = Math.round(metrics.fontBoundingBoxDescent);
  },

  // Draws the character Code in Font with its pen at (PenX, Baseline) of a clear Width by
  // Height box, and writes the box's coverage (0 to 255 a pixel, row by row) to Coverage.
  // Returns the character's advance.
  KorvenelTextGlyph__deps: ['$KorvenelText'],
  KorvenelTextGlyph__sig: 'diiiiiii',
  KorvenelTextGlyph: function(font, code, width, height, penX, baseline, coverage) {
    var context = KorvenelText.context;
    var canvas = context.canvas;
    // Resizing clears the canvas and resets the context's state, so the state is set after.
    if (canvas.width < width || canvas.height < height) {
      canvas.width = Math.max(canvas.width, width);
      canvas.height = Math.max(canvas.height, height);
    }
    context.font = UTF8ToString(font);
    context.textAlign = 'left';
    context.textBaseline = 'alphabetic';
    context.fillStyle = '#000';
    context.clearRect(0, 0, width, height);
    var text = String.fromCodePoint(code);
    context.fillText(text, penX, baseline);
    var pixels = context.getImageData(0, 0, width, height).data;
    for (var i = 0, n = width * height; i < n; ++i) HEAPU8[coverage + i] = pixels[4 * i + 3];
    return context.measureText(text).width;
  },
});
