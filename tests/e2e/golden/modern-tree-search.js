/* brindlemap search index */
brindlemapSearchIndex({"tag":"8a23b53b","root":{"documents":5,"originals":5,"display":128,"step":1.0978,"pieces":[""]}});
