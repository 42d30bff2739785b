#!/usr/bin/env bash
# Fails when a file in src/ includes a header from its own layer's superiors or from its sibling:
#   world < physics < match < bots < {net, render} < shell < server; net and render never include each other.
# The platform header belongs to the shell: only the driver's folder may call the operating system.
set -euo pipefail
src=${1:-$(dirname "$0")/../src}
rank() {
    case $1 in
    world) echo 0 ;; physics) echo 1 ;; match) echo 2 ;; bots) echo 3 ;; net | render) echo 4 ;; shell) echo 5 ;; server) echo 6 ;;
    *) echo "unknown folder: $1" >&2; exit 2 ;;
    esac
}
bad=0
while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    header=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$rest")
    [[ $header == */* ]] || continue # a file's own folder-local helper
    from=$(basename "$(dirname "$file")")
    to=${header%%/*}
    [ "$from" = "$to" ] && continue
    if [ "$(rank "$to")" -ge "$(rank "$from")" ]; then
        echo "$file:$line: $from/ includes $header from above or beside it" >&2
        bad=1
    fi
done < <(grep -rn '#include "' "$src" --include='*.h' --include='*.cpp')
exit $bad
