#pragma once

#include "ScreenHost.h"
#include "Toolbars.h"
#include "Values.h"
#include "WebBrowser.h"
#include "XmlNode.h"

#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class LineControl;
class MediaCache;
class MediaPlayer;
class PlayRecorder;
class PlaylistController;
class QAction;
class QLabel;
class QListWidget;
class QTextEdit;
class QTimer;
class QToolBar;
class ScheduleRunner;
class ShapeControl;
class WebBrowser;
class WidgetControl;

// The display's one window: borderless, with the fixed display controls, ten
// ready toolbars, the image list of their buttons and three timers. Loading it
// (Form_Load) builds the screen from guidef.xml and shows it.
class FMain : public QWidget, public ScreenHost {
    Q_OBJECT
public:
    // The browser and the player default to the real web engine and media
    // framework; a test may hand in its own.
    explicit FMain(std::unique_ptr<WebBrowser> browser = nullptr, MediaPlayer* player = nullptr);
    ~FMain() override;

    // Fixed controls, named as the rest of the program knows them.
    QLabel* lblTime = nullptr;
    QTextEdit* Textbox = nullptr;
    // The playlist's list box: it shows the controller's entries and passes
    // the user's requests on.
    QListWidget* Playlist = nullptr;
    // The playlist's entries, what plays and what follows.
    PlaylistController* Controller = nullptr;
    WebBrowser* Browser = nullptr;
    MediaPlayer* WMP = nullptr;
    // The playlist's media by address, fetched and kept on disk.
    MediaCache* Media = nullptr;
    QWidget* Container = nullptr;
    std::array<QToolBar*, 10> Toolbar{};
    QTimer* TimeDisplay = nullptr;
    QTimer* RefreshTimer = nullptr;
    QTimer* MarkingTimer = nullptr;
    QString MarkingTag = QStringLiteral("0");  // the flash counter while marking

    // The screen definition, held after loading.
    XmlNode GuiDef;

    void Form_Load();

    // Handlers; also called directly.
    void Form_KeyDown(int KeyCode, int Shift);
    void Textbox_KeyDown(int KeyCode, int Shift);
    void Toolbar_ButtonClick(QAction* button);
    void TimeDisplay_Timer();
    void RefreshTimer_Timer();
    void MarkingTimer_Timer();

    // The playlist.
    // Starts the entry at iPos (the controller's Start); a position outside
    // the list only takes the play marker away.
    void Active(int iPos);
    // Turns continuous play on (starting the selected entry, or the first) or
    // off (the title plays on); on an empty list it stays off. The button
    // "play" shows the outcome.
    void SetContinuousPlay(bool on);
    void Playlist_DblClick();
    void Playlist_KeyDown(int KeyCode, int Shift);
    void Playlist_OLEDragDrop(const QStringList& fileNames);
    void WMP_EndOfStream(int Result = 0);
    // Tells the player, soon, which titles continuous play will start after the
    // one that plays, so that it can have the next one ready. Called whenever
    // what follows may have changed.
    void cueNext();

    // Stops the title that plays at once.
    void StopTitle();
    // How a title ended, for the play log.
    enum class TitleEnd { Ended, Stopped, Failed, Skipped };

    // The schedule's runner once the screen is loaded with a schedule;
    // nullptr otherwise.
    const ScheduleRunner* Scheduler() const { return m_scheduler; }

    // The text box's alignment code: 0 left, 1 right, 2 centre.
    void SetTextboxAlignment(int code);
    int TextboxAlignment() const;
    ColorValue TextboxForeColor() const;
    ColorValue TextboxBackColor() const;

    // The lines and frames the window draws beneath its widgets.
    const std::vector<LineControl*>& Lines() const { return m_lines; }
    const std::vector<ShapeControl*>& Shapes() const { return m_shapes; }

    // ScreenHost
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
    void SetTopmost(bool topmost) override;
    void ExecuteStartAction(const QString& action) override;
    void TimeDisplayTick() override { TimeDisplay_Timer(); }
    void RefreshTick() override { RefreshTimer_Timer(); }
    void ShowForm() override;

signals:
    // The action "irc": the IRC window is to be shown and given the focus.
    void ircRequested();
    // A title is opened; its file as the playlist entry names it.
    void titleStarted(const QString& file);
    // The title opened last has ended (after titleStarted at most once).
    void titleEnded(FMain::TitleEnd how);
    // The action "exit" ends the process now.
    void aboutToExit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyFormGeometry();
    void startSchedule();
    void sendCue();
    // Opens the title of the entry the controller started.
    void openEntry(int row);
    // The file to hand the player for the entry in `row`: for an entry added
    // under a media root, its path resolved now, or nothing with the reason
    // when it lies outside the root by now.
    std::optional<QString> fileToOpen(int row, QString* why) const;
    // The file to open for an entry's file name: the name, or for an address
    // its file in the media cache; nothing while that is still to come.
    std::optional<QString> playableFile(const QString& entry) const;
    void sendWanted();
    // The file of an address has come, or will not come.
    void mediaArrived(const QString& address);

    std::unique_ptr<WebBrowser> m_browser;
    std::array<std::unique_ptr<WidgetControl>, 6> m_fixed;
    std::vector<LineControl*> m_lines;
    std::vector<ShapeControl*> m_shapes;
    std::vector<std::unique_ptr<Control>> m_created;
    ImageList m_images;
    double m_left = 0;
    double m_top = 0;
    double m_width = 0;
    double m_height = 0;
    QTimer* m_cueTimer = nullptr;
    bool m_titleOpen = false;
    PlayRecorder* m_recorder = nullptr;
    ScheduleRunner* m_scheduler = nullptr;
    QTimer* m_wantTimer = nullptr;
};

// The main window while it exists.
FMain* MainWindow();
