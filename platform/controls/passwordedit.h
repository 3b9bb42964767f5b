#pragma once
// Password edits of the stored descriptions mask every character with "*", whatever mask
// the desktop's style prefers.

class QLineEdit;

void MaskWithAsterisks(QLineEdit* edit);
