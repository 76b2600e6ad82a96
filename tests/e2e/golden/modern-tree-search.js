/* brindlemap search index */
brindlemapSearchIndex({"folders":["","std","std/collections"],
"documents":[
[0,"intro.html","Introduction — Guide","Start with `try_reserve` here"],
[0,"setup.html","Setting up — Guide","The snake_case names, _stressed_"],
[1,"std/vec.html","Vec in std - Rust",""],
[2,"std/collections/map.html","HashMap in collections - Rust","A map; see `HashMap::new`"],
[2,"std/collections/set.html","HashSet in collections - Rust",""]
]});
