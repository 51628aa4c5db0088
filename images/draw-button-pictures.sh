#!/usr/bin/env bash
# Draws the button pictures of the film capture page (up, down) and of the movie page
# (play, pause, stop), 20 x 20 as the main window's: a white sign on a filled disc, so
# they read on light and dark themes alike.
# Drawn eight times larger and scaled down for smooth edges. Needs ImageMagick.
#   images/draw-button-pictures.sh   (writes into images/)
set -euo pipefail
cd "$(dirname "$0")"

draw() {  # name disc-colour sign-drawing
  convert -size 160x160 xc:none -fill "$2" -draw "circle 80,80 80,6" -fill white -draw "$3" \
    -filter Lanczos -resize 20x20 -strip "PNG32:$1"
}

draw up.png '#4f7391' 'polygon 80,36 124,104 36,104'
draw down.png '#4f7391' 'polygon 36,56 124,56 80,124'
draw media_play.png '#3a9a3f' 'polygon 60,40 124,80 60,120'
draw media_pause.png '#1f6fbf' 'rectangle 50,44 73,116 rectangle 87,44 110,116'
draw media_stop.png '#c0392b' 'rectangle 50,50 110,110'
