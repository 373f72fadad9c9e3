#pragma once

class QWidget;

// Widens labels, check boxes and radio buttons whose caption would be clipped in the
// desktop's font: the designed widths assume a narrower font than Linux desktops have.
void FitCaptions(QWidget* window);
