/* brindlemap search index */
brindlemapSearchIndex({"root":{"documents":5,"originals":5,"display":128,"step":1.0978,"scoring":{"documents":5,"lengths":[2.6,1,6.6,1,1,1]},"pieces":[""],"namesize":6,"names":"k4ovt5ai2pag"}});
