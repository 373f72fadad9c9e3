#pragma once

#include <QRect>
#include <QSize>
#include <vector>

class QWidget;
namespace Ui {
class MainWindow;
}

// How the main window's controls follow its size. At the designed width every control
// stands where the form puts it; extra width goes to the folder boxes and trees, half
// to each side, and to the band, the log and the progress bar; the command buttons keep
// to the right edge. Vertically the bottom row keeps to the bottom edge; the trees take
// the panel's height and the log the rest.
class MainLayout {
public:
    // Takes the designed places: call once, before anything moves.
    explicit MainLayout(Ui::MainWindow& ui);

    QSize designSize() const { return design_; }
    int treeTop() const;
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
        QRect design;
        Across across;
        Down down;
    };
    std::vector<Place> places_;
    QSize design_;
    QRect trees_, log_;
};
