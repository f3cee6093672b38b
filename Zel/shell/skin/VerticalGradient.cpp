/*
 * Fills a rectangle through GradientFill from two opposite corners, their eight-bit channels
 * scaled towards the sixteen-bit range: 255 * 255 = 65025, just under 65535.
 */
#include "Zel/shell/skin/VerticalGradient.h"

void FillVerticalGradient(HDC dc, const RECT& box, COLORREF top, COLORREF bottom)
{
    TRIVERTEX vertices[2] = {
        {box.left, box.top, COLOR16(GetRValue(top) * 255), COLOR16(GetGValue(top) * 255),
         COLOR16(GetBValue(top) * 255), 0},
        {box.right, box.bottom, COLOR16(GetRValue(bottom) * 255), COLOR16(GetGValue(bottom) * 255),
         COLOR16(GetBValue(bottom) * 255), 0}};
    GRADIENT_RECT gradient = {0, 1};
    GradientFill(dc, vertices, 2, &gradient, 1, GRADIENT_FILL_RECT_V);
}
