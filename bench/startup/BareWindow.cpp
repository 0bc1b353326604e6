// The baseline: a phone-sized Qt window with one label, ended once its
// first frame is painted. The label is Chinese, as the text of every first
// frame of the app is: finding a font for Chinese is part of what Qt itself
// costs such a frame (an ASCII label starts 13-19% sooner).
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

namespace {

class Window final : public QWidget
{
protected:
    bool event(QEvent *event) override
    {
        const bool handled = QWidget::event(event);
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            QTimer::singleShot(0, qApp, [] {
                std::fputs("first-frame\n", stdout);
                std::fflush(stdout);
                QApplication::exit(0);
            });
        }
        return handled;
    }

private:
    bool m_seen = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Window window;
    window.resize(375, 667);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("云苑"), &window));
    window.show();
    return QApplication::exec();
}
