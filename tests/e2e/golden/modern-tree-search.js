/* brindlemap search index */
brindlemapSearchIndex({"tag":"adcd7708","root":{"documents":5,"originals":5,"display":128,"step":1.0978,"pieces":[""]}});
