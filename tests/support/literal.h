#pragma once
// Whether a label shows its text literally: its drawing against that of a twin (same size,
// font, palette, frame, alignment and wrapping) told to show the same text in a given format.

#include <QImage>
#include <QLabel>

inline QImage drawnAs(const QLabel* label, Qt::TextFormat format) {
    QLabel twin;
    twin.resize(label->size());
    twin.setFont(label->font());
    twin.setPalette(label->palette());
    twin.setAutoFillBackground(label->autoFillBackground());
    twin.setFrameShape(label->frameShape());
    twin.setFrameShadow(label->frameShadow());
    twin.setLineWidth(label->lineWidth());
    twin.setMidLineWidth(label->midLineWidth());
    twin.setContentsMargins(label->contentsMargins());
    twin.setAlignment(label->alignment());
    twin.setWordWrap(label->wordWrap());
    twin.setMargin(label->margin());
    twin.setIndent(label->indent());
    twin.setTextFormat(format);
    twin.setText(label->text());
    return twin.grab().toImage();
}

// The label's text is drawn as plain text, and it holds markup that would draw otherwise.
inline bool ShownLiterally(QLabel* label) {
    const QImage shown = label->grab().toImage();
    return shown == drawnAs(label, Qt::PlainText) && shown != drawnAs(label, Qt::RichText);
}
