/* brindlemap search index */
brindlemapSearchIndex({"tag":"32d4b9ff","root":{"documents":5,"originals":5,"display":16,"pieces":["a"]}});
