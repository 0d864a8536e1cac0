// Resource ids shared by the resource script and the code that loads them.
#pragma once

#define IDI_TESSARIN 1
#define IDR_LOGO 100
#define IDR_GLYPH_OK 101
#define IDR_GLYPH_CANCEL 102
#define IDR_GLYPH_RETRY 103
#define IDR_GLYPH_ALL 104
#define IDR_GLYPH_CLOSE 105
#define IDR_GLYPH_EYE 106
#define IDR_GLYPH_OK_2X 111
#define IDR_GLYPH_CANCEL_2X 112
#define IDR_GLYPH_RETRY_2X 113
#define IDR_GLYPH_ALL_2X 114
#define IDR_GLYPH_CLOSE_2X 115
#define IDR_GLYPH_EYE_2X 116
