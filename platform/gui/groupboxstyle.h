#pragma once
// Group boxes as the stored descriptions lay them out: the frame's top line runs through the
// middle of the title, which sits 8 pixels in from the left, so a control placed just under
// the title is inside the frame. Everything else is left to the base style.

#include <QProxyStyle>

class GroupBoxStyle : public QProxyStyle {
public:
    // `baseKey` names the style that draws everything but group boxes.
    explicit GroupBoxStyle(const QString& baseKey);

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                         SubControl subControl, const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override;
};
