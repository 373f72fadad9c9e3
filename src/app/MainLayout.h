#pragma once

#include <QRect>
#include <QSize>
#include <vector>

class QWidget;
namespace Ui {
class MainWindow;
}

// How the main window's controls follow its size and its font. At the designed width
// every control stands where the form puts it; extra width goes to the folder boxes and
// trees, half to each side, and to the band, the log and the progress bar; the command
// buttons keep to the right edge. Vertically the bottom row keeps to the bottom edge;
// the trees take the panel's height and the log the rest.
class MainLayout {
public:
    // Takes the form's places: call once, before anything moves.
    explicit MainLayout(Ui::MainWindow& ui);

    // Fits the design to the captions in the window's font. A control whose text fits
    // keeps the form's place; one that needs more grows, and what lies beside or below
    // it moves, widening or lengthening the design. Call again when the font changes.
    void fit();

    QSize designSize() const { return design_; }
    // The designed panel (trees and the gap below them) and the log's designed height.
    int designPanel() const;
    int designLog() const;
    // Height of everything but the panel and the log: band, folder row, bottom row.
    int chrome() const { return design_.height() - designPanel() - designLog(); }

    // Places every control for a window of this size; panel is the trees' share, 0
    // while the trees are hidden.
    void arrange(QSize window, int panel) const;

private:
    enum class Across { Keep, Grow, GrowLeftHalf, LeftHalfThenGrow, FollowRight, FollowHalf };
    enum class Down { Keep, Bottom, Trees, Log };
    struct Place {
        QWidget* widget;
        QRect form, design;
        Across across;
        Down down;
    };
    static QRect across(QRect r, Across how, int dx);
    Place& place(const QWidget* widget);
    const Place& place(const QWidget* widget) const;
    QRect& design(const QWidget* widget) { return place(widget).design; }
    // Moves every control from y down by dy, and the design's bottom with them.
    void push(int y, int dy);
    void fitWidth();
    void fitHeight();

    Ui::MainWindow& ui_;
    std::vector<Place> places_;
    QSize form_, design_;
};
