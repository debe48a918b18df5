// Fuzz target: the definition files through the start-up sequence.
//
// An input is the bytes of guidef.xml, then optionally a NUL byte and the
// bytes of settings.xml (no NUL: there is no settings.xml). Each input runs
// the program's start-up as it does in use (settings, main window with the
// loader, IRC window), paints the main window once, and tears everything
// down again. A definition the program refuses with its error is a normal
// outcome; a crash, undefined behaviour, a leak or a hang is a finding.

#include "Errors.h"
#include "FuzzSupport.h"

#include <QPixmap>
#include <cstddef>
#include <cstdint>

namespace {

class Screen {
public:
    ~Screen() {
        irc.reset();
        main.reset();
        fuzz::Flush();
    }

    void start() {
        WindowLoaders loaders;
        loaders.loadMain = [this] {
            // Nor does it write a play log wherever the settings name one.
            GetSetting(QStringLiteral("playlog"), QString());
            main = std::make_unique<fuzz::FuzzMain>();
            main->Form_Load();
        };
        loaders.loadIrc = [this] {
            irc = std::make_unique<FIrc>();
            QObject::connect(main.get(), &FMain::ircRequested, irc.get(), &FIrc::ShowWithFocus);
            // A fuzz run stays off the network, whatever the settings say.
            GetSetting(QStringLiteral("ircconnect"), QString());
            irc->Form_Load();
        };
        try {
            Main(QStringLiteral("overlay"), fuzz::FixedScreen(), loaders);
        } catch (const StartupError&) {
            return;  // the program ends with its message
        } catch (const ValueOverflow&) {
            return;
        }
        // What the window shows is painted as the event loop would.
        const QPixmap shot = main->grab();
        Q_UNUSED(shot);
    }

private:
    std::unique_ptr<fuzz::FuzzMain> main;
    std::unique_ptr<FIrc> irc;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::InitApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype nul = input.indexOf('\0');
    fuzz::WriteOrDie(QStringLiteral("guidef.xml"), nul < 0 ? input : input.left(nul));
    if (nul < 0)
        QFile::remove(QStringLiteral("settings.xml"));
    else
        fuzz::WriteOrDie(QStringLiteral("settings.xml"), input.mid(nul + 1));

    fuzz::ResetBeforeStartup();
    {
        Screen screen;
        screen.start();
    }
    fuzz::ResetBeforeStartup();
    return 0;
}
