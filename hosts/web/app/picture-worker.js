// The game's first pictures decoded by the browser off the page's main thread (WebGame): each
// file's bytes in, its RGBA out at the file's own values (no colour conversion, alpha not
// premultiplied), read back through a WebGL texture, which keeps them exactly; a 2D canvas
// would round what is partly transparent.
let gl = null;
const context = () => {
  if (!gl) {
    gl = new OffscreenCanvas(1, 1).getContext("webgl", {alpha: true, premultipliedAlpha: false, antialias: false,
                                                         depth: false, stencil: false});
    if (!gl) throw new Error("no WebGL in a worker");
  }
  return gl;
};

const decode = async (bytes, type) => {
  const bitmap = await createImageBitmap(new Blob([bytes], {type}),
                                         {premultiplyAlpha: "none", colorSpaceConversion: "none"});
  const g = context();
  const {width, height} = bitmap;
  const texture = g.createTexture();
  const framebuffer = g.createFramebuffer();
  try {
    g.bindTexture(g.TEXTURE_2D, texture);
    g.pixelStorei(g.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
    g.pixelStorei(g.UNPACK_COLORSPACE_CONVERSION_WEBGL, g.NONE);
    g.pixelStorei(g.UNPACK_FLIP_Y_WEBGL, false);
    g.texImage2D(g.TEXTURE_2D, 0, g.RGBA, g.RGBA, g.UNSIGNED_BYTE, bitmap);
    g.bindFramebuffer(g.FRAMEBUFFER, framebuffer);
    g.framebufferTexture2D(g.FRAMEBUFFER, g.COLOR_ATTACHMENT0, g.TEXTURE_2D, texture, 0);
    if (g.checkFramebufferStatus(g.FRAMEBUFFER) !== g.FRAMEBUFFER_COMPLETE) throw new Error("cannot read the texture back");
    // Row 0 of the texture is the picture's top row: the pixels come top row first.
    const pixels = new Uint8Array(width * height * 4);
    g.readPixels(0, 0, width, height, g.RGBA, g.UNSIGNED_BYTE, pixels);
    if (g.getError() !== g.NO_ERROR) throw new Error("WebGL failed");
    return {width, height, pixels};
  } finally {
    bitmap.close();
    g.bindFramebuffer(g.FRAMEBUFFER, null);
    g.deleteFramebuffer(framebuffer);
    g.deleteTexture(texture);
  }
};

onmessage = async (event) => {
  const {name, bytes, type, warm} = event.data;
  // Started while the game downloads: its context made before the pictures come.
  if (warm) {
    try {
      context();
    } catch (error) {}
    return;
  }
  try {
    const decoded = await decode(bytes, type);
    postMessage({name, ...decoded}, [decoded.pixels.buffer]);
  } catch (error) {
    postMessage({name, error: String(error)});
  }
};
