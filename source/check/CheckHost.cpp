#include "CheckHost.h"

#include "Control.h"

#include <QToolBar>

CheckHost::CheckHost() {
    const char* names[] = {"lblTime", "Browser", "Textbox", "Playlist", "WMP", "Container"};
    for (size_t i = 0; i < m_fixed.size(); ++i)
        m_fixed[i] = new Control(QString::fromLatin1(names[i]), &m_controls);
    for (size_t i = 0; i < m_toolbars.size(); ++i)
        m_toolbars[i] = new QToolBar(&m_surface);
    gScreenHost = this;
}

CheckHost::~CheckHost() {
    if (gScreenHost == this)
        gScreenHost = nullptr;
}

Control* CheckHost::FixedControl(Fixed which) {
    return m_fixed.at(size_t(which));
}

LineControl* CheckHost::AddLine(const QString& name) {
    return new LineControl(name, &m_controls);
}

ShapeControl* CheckHost::AddShape(const QString& name) {
    return new ShapeControl(name, &m_controls);
}

PictureBox* CheckHost::AddPictureBox(const QString& name) {
    return new PictureBox(name, new PictureBoxWidget(&m_surface), &m_controls);
}

QToolBar* CheckHost::ToolbarAt(int index) {
    if (index < 0 || index >= int(m_toolbars.size()))
        return nullptr;
    return m_toolbars.at(size_t(index));
}

void CheckHost::SetFormPlace(double left, double top, double width, double height) {
    m_left = left;
    m_top = top;
    m_width = width;
    m_height = height;
}
