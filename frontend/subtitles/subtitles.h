#pragma once
// subtitles: the subtitle line, one text block near the bottom of the screen that shows a text for
// a time proportional to its length (a twelfth of a second of world time per character) and then
// hides itself. Level scripts and the style bonus chains show their texts through it.
//
// Rules of the room:
// - The block ("subtitle", no parent, at (0.5, 0.85)) exists from subtitles_init (the level load)
//   to subtitles_clear (the unload and the game's end); without it subtitle_show does nothing.
// - Subtitles are on at the first subtitles_init of the run; afterwards only subtitles_enable and
//   subtitles_disable change that, so a script's choice lasts into the next level. While they are
//   off subtitle_show changes nothing and the frame step hides nothing.
// - A text of 1024 characters or more is the fatal "Subtitle too long: %s" with the whole text
//   (as far as the report's 2047 characters go).
// - Main thread only.

namespace zv {

class text_block_widget;

void subtitles_init();
void subtitles_clear();
// colour: r, g, b, a.
void subtitle_show(const char* text, float r, float g, float b, float a);
void subtitles_frame_advance();
void subtitles_enable();
void subtitles_disable();
// Draws the block when it is shown.
void subtitles_render();
// The block while a level is loaded, else null; whether subtitles are on.
text_block_widget* subtitle_widget();
bool subtitles_enabled();

}  // namespace zv
