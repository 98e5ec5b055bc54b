#!/bin/sh
# Starts ソルメト from the folder that holds its pictures and sounds, which
# the game reads from its working directory, and passes its exit status on.
# The game lies in ../lib/games/solmeto and the data folder at
# ../share/games/solmeto from this script's own folder, so the install can
# sit under any prefix.
here=$(dirname "$(readlink -f "$0")") || exit 1
cd "$here/../share/games/solmeto" || exit 1
exec "$here/../lib/games/solmeto/solmeto"
