# fish completion for brindlemap: options, the values of those that take a word from a list,
# directories for -C, files for -o, -t and the style files. Checked against the program's option
# table by its unit tests.

complete -c brindlemap -f
complete -c brindlemap -s h -l help -d 'Write the usage text and exit'
complete -c brindlemap -s V -l version -d 'Write the version and exit'
complete -c brindlemap -s v -l verbose -d 'Trace the work on standard error'
complete -c brindlemap -s q -l quiet -d 'No progress spinner; implies --overwrite'
complete -c brindlemap -s f -l overwrite -d 'Replace an existing output file without asking'
complete -c brindlemap -s d -l date -d 'Date of generation in the credits block'
complete -c brindlemap -s m -l usemeta -d 'Link texts from the meta descriptions'
complete -c brindlemap -s u -d 'Unnumbered list'
complete -c brindlemap -s n -d 'Numbered list'
complete -c brindlemap -s p -d 'One paragraph per link'
complete -c brindlemap -s o -r -F -d 'Write the page to this file'
complete -c brindlemap -s T -l title -x -d 'Page title'
complete -c brindlemap -s s -l stylesheet -d 'Style sheet: the built-in one, or --stylesheet=URL'
complete -c brindlemap -s S -l no-stylesheet -d 'No style sheet'
complete -c brindlemap -s t -l template -r -F -d 'Build the page from a template'
complete -c brindlemap -s i -l ignoreold -F -d 'Leave the old output out of the list'
complete -c brindlemap -s I -l no-ignore -d 'List the old output like any other document'
complete -c brindlemap -l custom -r -F -d 'List markup from a list style file'
complete -c brindlemap -l sort -a 'file title desc cat date author size mtime' -d 'Order the list by a key'
complete -c brindlemap -l sortdir -x -a 'rev normal' -d 'Reverse order with rev'
complete -c brindlemap -l filter -x -a 'category= category!= author= author!= newerthan= olderthan=' -d 'List only the documents passing a filter'
complete -c brindlemap -l natural -d 'Texts in natural order'
complete -c brindlemap -l layout -x -a 'classic modern' -d 'The built-in page layout'
complete -c brindlemap -l lang -x -d 'The modern page language'
complete -c brindlemap -l charset -x -d 'A meta charset on the built-in page'
complete -c brindlemap -l escape-text -d 'Titles and descriptions written as text'
complete -c brindlemap -l full-titles -d 'The modern page keeps the end all titles share'
complete -c brindlemap -l list-redirects -d 'Redirect pages listed as rows'
complete -c brindlemap -l no-cache -d 'Read every document, keep no read cache'
complete -c brindlemap -l watch -d 'Stay, and rewrite what changes'
complete -c brindlemap -l itemstyle -r -F -d 'Each item from an item style file'
complete -c brindlemap -s C -l directory -x -a '(__fish_complete_directories)' -d 'Index this directory as if started there'
complete -c brindlemap -l base-url -x -d 'Every link absolute under this address'
complete -c brindlemap -s r -l recursive -d 'A page in every directory that holds documents'
complete -c brindlemap -l depth -x -d 'With -r, at most this many levels down'
complete -c brindlemap -l include -x -d 'List the names matching a pattern'
complete -c brindlemap -l exclude -x -d 'Leave out the names matching a pattern'
# A comma list ("html,json"): its last item completes with the formats it does not hold yet.
function __brindlemap_formats
    set -l value (string replace -r '^--format=' '' -- (commandline -ct))
    set -l done (string split , -- $value)[1..-2]
    set -l prefix (string join , -- $done)
    test -n "$prefix"; and set prefix "$prefix,"
    for format in html json atom sitemap
        contains -- $format $done; or echo "$prefix$format"
    end
end
complete -c brindlemap -l format -x -a '(__brindlemap_formats)' -d 'What to write, one or a comma list'
complete -c brindlemap -l author -x -d 'A feed entry author when its document names none'
complete -c brindlemap -l limit -x -d 'At most this many feed entries'
complete -c brindlemap -s j -l jobs -x -d 'Read the documents on this many threads'
