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
    QListWidget* Playlist = nullptr;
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

    // The entry that plays (0-based), or a position outside the list.
    int PlaylistPosition = 0;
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
    void Active(int iPos);
    void AddListNumbers(int Start);
    void RemoveListNumers(int Start);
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
    // The file to hand the player for the entry in `row`: for an entry added
    // under a media root, its path resolved now, or nothing with the reason
    // when it lies outside the root by now.
    std::optional<QString> fileToOpen(int row, QString* why) const;
    // The file to open for the entry at `position`: its path, or for an
    // address its file in the media cache; nothing while that is still to come.
    std::optional<QString> playableFile(int position) const;
    // Entries whose files are still to come.
    int pendingEntries() const;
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
    // Titles that could not be played, one after the other, since a title last
    // played to its end or was started other than by the end of the one before.
    int m_failuresInRow = 0;
    bool m_advancing = false;
    QTimer* m_cueTimer = nullptr;
    bool m_titleOpen = false;
    PlayRecorder* m_recorder = nullptr;
    ScheduleRunner* m_scheduler = nullptr;
    QTimer* m_wantTimer = nullptr;
    // Continuous play waits for a file of the media cache: nothing on the list
    // can be played until one comes.
    bool m_waitingForMedia = false;
};

// The main window while it exists.
FMain* MainWindow();

// A playlist entry's text as the playlist writes it: whether it carries the
// whole play marker that Active puts round the entry that plays, and the file
// name it stands for (without the marker and the number prefix).
bool HasPlayMarker(const QString& text);
QString EntryFileName(const QString& text);

// The item data of a playlist entry that holds the media root it was added
// under (remote commands); none for entries without one.
constexpr int kMediaRootRole = Qt::UserRole + 1;
