/* brindlemap search index */
brindlemapSearchIndex({"tag":"c3ff3d36","root":{"documents":5,"originals":5,"display":16,"pieces":["8212"]}});
