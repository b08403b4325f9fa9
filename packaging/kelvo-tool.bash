# bash completion for kelvo-tool. Commands, sub-commands, operations,
# options and option values are read from kelvo-tool's own listings when
# completing, so new commands need no change here.

# The leading lower-case words of each line listed under the heading $1 in
# the listing $2: commands under "Commands:" ("vireo eeprom read"),
# operations under "Operations:" ("erase", "eeprom read").
_kelvo_tool_listed()
{
    awk -v heading="$1:" '
        $0 == heading { listing = 1; next }
        /^[^ ]/ || /^$/ { listing = 0 }
        listing && /^  [a-z]/ {
            words = ""
            for (i = 1; i <= NF && $i ~ /^[a-z][a-z0-9-]*$/; ++i)
                words = words (i > 1 ? " " : "") $i
            print words
        }' <<<"$2"
}

# The words of each command, one command a line, from the main listing.
_kelvo_tool_commands()
{
    _kelvo_tool_listed Commands "$("$1" --help 2>/dev/null)"
}

# What a command's --help lists under "Operations:".
_kelvo_tool_operations()
{
    _kelvo_tool_listed Operations "$1"
}

# The options a command's --help lists under "Options:", every name of
# each ("--device, --port <PATH>": both).
_kelvo_tool_options()
{
    awk '
        $0 == "Options:" { listing = 1; next }
        /^[^ ]/ { listing = 0 }
        listing && /^ +-/ { sub(/^ +/, ""); sub(/  .*/, ""); sub(/ <.*/, ""); print }' <<<"$1" |
        tr ',' '\n' | grep -oE -- '--?[a-zA-Z][a-zA-Z0-9-]*'
}

# Whether OPTION takes a value ("--port <PATH>", "--device, --port <PATH>").
_kelvo_tool_takes_value()
{
    grep -qE -- "^ +(-[-a-zA-Z0-9]+, )*$2(, -[-a-zA-Z0-9]+)* <" <<<"$1"
}

# The values an option's description names: upper-case words with a digit
# ("KM2A410X", "400K"); none means a file name.
_kelvo_tool_values()
{
    awk -v option="$2" '
        /^[^ ]/ { own = 0 }
        /^ +-/ { own = 0; for (i = 1; i <= NF; ++i) if ($i == option || $i == option ",") own = 1 }
        own { for (i = 1; i <= NF; ++i) print $i }' <<<"$1" |
        tr -d ',.()' | grep -E '^[A-Z0-9]+$' | grep -E '[0-9]' | grep -E '[A-Z]' | awk '!seen[$0]++'
}

_kelvo_tool()
{
    local cur=${COMP_WORDS[COMP_CWORD]} tool=${COMP_WORDS[0]}
    local prev=${COMP_WORDS[COMP_CWORD-1]}
    local typed=("${COMP_WORDS[@]:1:COMP_CWORD-1}")
    COMPREPLY=()

    # The command named by the leading typed words, or the next words that
    # can follow them.
    local line command="" next=() n=${#typed[@]}
    while IFS= read -r line; do
        local words=($line) k=0
        while [ $k -lt ${#words[@]} ] && [ $k -lt $n ] && [ "${words[k]}" = "${typed[k]}" ]; do
            k=$((k + 1))
        done
        if [ $k -eq ${#words[@]} ]; then
            command=$line
        elif [ $k -eq $n ]; then
            next+=("${words[k]}")
        fi
    done < <(_kelvo_tool_commands "$tool")

    if [ -z "$command" ]; then
        [ $n -eq 0 ] && next+=(--help --version)
        COMPREPLY=($(compgen -W "$(printf '%s\n' "${next[@]}" | sort -u)" -- "$cur"))
        return
    fi

    local help
    help=$("$tool" $command --help 2>/dev/null)
    if [[ $prev == -* ]] && _kelvo_tool_takes_value "$help" "$prev"; then
        local values
        values=$(_kelvo_tool_values "$help" "$prev")
        if [ -n "$values" ]; then
            COMPREPLY=($(compgen -W "$values" -- "$cur"))
            return
        fi
    elif [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(_kelvo_tool_options "$help")" -- "$cur"))
        return
    else
        # A command with operations: the operation first, then its files.
        local operations args=("${typed[@]:$(wc -w <<<"$command")}") chosen=()
        operations=$(_kelvo_tool_operations "$help")
        if [ -n "$operations" ]; then
            local word
            for word in "${args[@]}"; do
                awk -v word="$word" '$1 == word { found = 1 } END { exit !found }' \
                    <<<"$operations" && chosen+=("$word")
            done
            if [ ${#chosen[@]} -eq 0 ]; then
                COMPREPLY=($(compgen -W "$(cut -d' ' -f1 <<<"$operations" | sort -u)
                    $(_kelvo_tool_options "$help")" -- "$cur"))
                return
            fi
            # The second word of a two-word operation ("eeprom read").
            local seconds
            seconds=$(awk -v first="${chosen[0]}" '$1 == first && NF > 1 { print $2 }' \
                <<<"$operations")
            if [ -n "$seconds" ] && [ ${#chosen[@]} -eq 1 ] && [ "$prev" = "${chosen[0]}" ]; then
                COMPREPLY=($(compgen -W "$seconds" -- "$cur"))
                return
            fi
        fi
    fi
    COMPREPLY=($(compgen -f -- "$cur"))
    compopt -o filenames 2>/dev/null
}
complete -F _kelvo_tool kelvo-tool
