// The handouts' PNG files in the page, byte for byte as the program's own
// export writes them with libpng: the same plan of colours and rows (made
// by the program), compressed by pako, which gives zlib's very bytes for
// the same settings, in IDAT chunks of the same size.
// (Written without async functions and destructuring, which Emscripten's
// own JavaScript tools do not read.)
var acidbasePng = (function () {
  'use strict';
  // The settings of the program's PNG writer (png_plan.hpp).
  const level = 9, windowBits = 15, memLevel = 8, chunkBytes = 8192;
  const crcTable = new Uint32Array(256).map(function (_, n) {
    for (let k = 0; k < 8; k++) n = n & 1 ? 0xEDB88320 ^ (n >>> 1) : n >>> 1;
    return n >>> 0;
  });
  // CRC-32 as PNG and zip use it, over one or more byte arrays.
  function crc32() {
    let c = 0xFFFFFFFF;
    for (let a = 0; a < arguments.length; a++) {
      const bytes = arguments[a];
      for (let i = 0; i < bytes.length; i++) c = crcTable[(c ^ bytes[i]) & 0xFF] ^ (c >>> 8);
    }
    return (c ^ 0xFFFFFFFF) >>> 0;
  }
  function chunk(type, body) {
    const out = new Uint8Array(12 + body.length), view = new DataView(out.buffer);
    const name = new TextEncoder().encode(type);
    view.setUint32(0, body.length);
    out.set(name, 4);
    out.set(body, 8);
    view.setUint32(8 + body.length, crc32(name, body));
    return out;
  }
  // The PNG file of a plan laid out in `heap` at `at`: six 32-bit numbers
  // (width, height, colour type, bit depth, palette bytes, data bytes),
  // the palette, the image data.
  function fromPlan(heap, at) {
    const head = new DataView(heap.buffer, at, 24);
    const word = (i) => head.getInt32(i * 4, true);
    const width = word(0), height = word(1), colourType = word(2), bitDepth = word(3), paletteBytes = word(4), dataBytes = word(5);
    const palette = heap.slice(at + 24, at + 24 + paletteBytes);
    const data = heap.subarray(at + 24 + paletteBytes, at + 24 + paletteBytes + dataBytes);
    const ihdr = new Uint8Array(13), v = new DataView(ihdr.buffer);
    v.setUint32(0, width);
    v.setUint32(4, height);
    ihdr[8] = bitDepth;
    ihdr[9] = colourType;
    const parts = [new Uint8Array([0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A]), chunk('IHDR', ihdr)];
    if (paletteBytes > 0) parts.push(chunk('PLTE', palette));
    const z = pako.deflate(data, { level: level, windowBits: windowBits, memLevel: memLevel, strategy: 0 });
    for (let i = 0; i < z.length; i += chunkBytes) parts.push(chunk('IDAT', z.subarray(i, Math.min(z.length, i + chunkBytes))));
    parts.push(chunk('IEND', new Uint8Array(0)));
    const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
    let k = 0;
    for (const p of parts) { out.set(p, k); k += p.length; }
    return out;
  }
  return { crc32: crc32, fromPlan: fromPlan };
})();
