# Sourced: where the Windows libraries are kept, one folder per library and
# recipe (libraries/<name>.sh, the files in libraries/<name>/ and the
# toolchain file), so a changed recipe builds anew and an unchanged one never.
windows_tools=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
windows_cache=${DORIX_WINDOWS_CACHE:-$HOME/.cache/k8055-dorix-windows}

library_folder() {
    local name=$1 hash
    hash=$({
        cat "$windows_tools/libraries/$name.sh" "$windows_tools/toolchain.cmake"
        [ ! -d "$windows_tools/libraries/$name" ] ||
            find "$windows_tools/libraries/$name" -type f -print0 | sort -z | xargs -0 cat
    } | sha256sum | cut -c1-12)
    echo "$windows_cache/$name-$hash"
}
