# bash completion for kelvo-tool. The commands, sub-commands and options are
# read from kelvo-tool's own listings when completing, so new commands need
# no change here.

# First words of the lines listed under HEADING ("Commands:" of the main
# listing, "Subcommands:" of a group's) in what the command prints.
_kelvo_tool_listed()
{
    local heading=$1
    shift
    "$@" 2>&1 | awk -v heading="$heading" '
        $0 == heading { listing = 1; next }
        /^[^ ]/ || /^$/ { listing = 0 }
        listing && /^  [a-z]/ { print $1 }'
}

# Sub-commands of a group: "GROUP sub ..." lines of the main listing and
# whatever "kelvo-tool GROUP" lists.
_kelvo_tool_subcommands()
{
    local tool=$1 group=$2
    {
        "$tool" 2>&1 | awk -v group="$group" '
            /^  [a-z]/ && $1 == group && $2 ~ /^[a-z][a-z0-9-]*$/ { print $2 }'
        _kelvo_tool_listed Subcommands: "$tool" "$group"
    } | sort -u
}

_kelvo_tool()
{
    local cur=${COMP_WORDS[COMP_CWORD]} tool=${COMP_WORDS[0]}
    local words=("${COMP_WORDS[@]:1:COMP_CWORD-1}")
    COMPREPLY=()

    if [ "$COMP_CWORD" -eq 1 ]; then
        COMPREPLY=($(compgen -W "$(_kelvo_tool_listed Commands: "$tool" | sort -u)" -- "$cur"))
        return
    fi
    if [ "$COMP_CWORD" -eq 2 ] && [[ $cur != -* ]]; then
        local subs
        subs=$(_kelvo_tool_subcommands "$tool" "${words[0]}")
        if [ -n "$subs" ]; then
            COMPREPLY=($(compgen -W "$subs" -- "$cur"))
            return
        fi
    fi
    if [[ $cur == -* ]]; then
        # Options from the command's own help: the words before the first
        # argument that is not a sub-command name.
        local path=("${words[0]}")
        [[ ${words[1]:-} =~ ^[a-z][a-z0-9-]*$ ]] && path+=("${words[1]}")
        local options
        options=$("$tool" "${path[@]}" --help 2>&1 |
            grep -oE '^ +(-[a-zA-Z], )?--?[a-zA-Z][a-zA-Z0-9-]*' | grep -oE -- '--?[a-zA-Z][a-zA-Z0-9-]*$')
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    COMPREPLY=($(compgen -f -- "$cur"))
    compopt -o filenames 2>/dev/null
}
complete -F _kelvo_tool kelvo-tool
