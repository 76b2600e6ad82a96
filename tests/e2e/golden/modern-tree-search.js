/* brindlemap search index */
brindlemapSearchIndex({"root":{"documents":5,"originals":5,"display":128,"step":1.0978,"pieces":[""],"names":"k4ovt5uiai2pags6"}});
