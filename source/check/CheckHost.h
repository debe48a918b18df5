#pragma once

#include "ScreenHost.h"
#include "Toolbars.h"

#include <QObject>
#include <QWidget>
#include <array>
#include <memory>

// The window as the checker needs it: controls that hold their place and size
// and show nothing. Widgets made for pictures and toolbars live inside a
// window that is never shown, and no web engine or media player is made.
class CheckHost : public ScreenHost {
public:
    CheckHost();
    ~CheckHost() override;

    Control* FixedControl(Fixed which) override;
    LineControl* AddLine(const QString& name) override;
    ShapeControl* AddShape(const QString& name) override;
    PictureBox* AddPictureBox(const QString& name) override;
    QToolBar* ToolbarAt(int index) override;
    ImageList* Images() override { return &m_images; }
    double FormLeft() const override { return m_left; }
    double FormTop() const override { return m_top; }
    double FormWidth() const override { return m_width; }
    double FormHeight() const override { return m_height; }
    void SetFormPlace(double left, double top, double width, double height) override;
    void SetTopmost(bool) override {}
    void ExecuteStartAction(const QString&) override {}
    void TimeDisplayTick() override {}
    void RefreshTick() override {}
    void ShowForm() override {}

private:
    QWidget m_surface;  // never shown
    QObject m_controls;
    std::array<Control*, 6> m_fixed{};
    std::array<QToolBar*, 10> m_toolbars{};
    ImageList m_images;
    double m_left = 0;
    double m_top = 0;
    double m_width = 0;
    double m_height = 0;
};
