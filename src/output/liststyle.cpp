// ListStyle: the style table and its selection.
#include "output/liststyle.h"

#include "collect/filelist.h"

char customstyle[4][kCustomFieldSize];

const ListStyle liststyles[5] = {
    {"<ul>", "</ul>", "<li>", "</li>"},
    {"<ol>", "</ol>", "<li>", "</li>"},
    {"<div>", "</div>", "<p>", "</p>"},
    {"<ul>", "</ul>", "<li><em>--- NEW! ---</em> &nbsp;", "</li>"},
    {customstyle[0], customstyle[1], customstyle[2], customstyle[3]},
};

void FileList::defaultstyle() {
  style = &liststyles[0];
}

void FileList::setliststyle(int32_t number) {
  if (number >= 0 && number <= 4) style = &liststyles[number];
}
