#include "notices/NoticePhotoViewer.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"

#include <QMouseEvent>
#include <QPalette>
#include <QUrl>

namespace {

QList<NoticePhotoViewer::Photo> g_lastPhotos;
int g_lastIndex = -1;

// Black page with the picture fitted; a tap closes it, a swipe turns pages.
class PhotoPage final : public platform::ViewController
{
public:
    PhotoPage(QList<NoticePhotoViewer::Photo> photos, int index)
        : m_photos(std::move(photos))
        , m_index(index)
    {
    }

protected:
    void viewDidLoad() override
    {
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, Qt::black);
        setPalette(palette);
        m_image = new platform::ImageView(this);
        m_image->setContentMode(platform::ImageView::ContentMode::ScaleAspectFit);
        show(m_index);
    }
    void resizeEvent(QResizeEvent *) override
    {
        if (m_image)
            m_image->setGeometry(rect());
    }
    void mousePressEvent(QMouseEvent *event) override { m_pressX = event->position().x(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const qreal dx = event->position().x() - m_pressX;
        if (dx < -40 && m_index + 1 < m_photos.size())
            show(m_index + 1);
        else if (dx > 40 && m_index > 0)
            show(m_index - 1);
        else
            dismissViewController(true);
    }

private:
    void show(int index)
    {
        m_index = index;
        const auto &photo = m_photos.at(index);
        QImage thumbnail;
        if (photo.sourceView)
            thumbnail = photo.sourceView->image();
        m_image->setImageWithURL(QUrl(photo.originalUrl), thumbnail);
    }

    QList<NoticePhotoViewer::Photo> m_photos;
    platform::ImageView *m_image = nullptr;
    int m_index = 0;
    qreal m_pressX = 0;
};

} // namespace

void NoticePhotoViewer::present(platform::ViewController *from, const QList<Photo> &photos, int index)
{
    if (!from || photos.isEmpty() || index < 0 || index >= photos.size())
        return;
    g_lastPhotos = photos;
    g_lastIndex = index;
    from->presentViewController(new PhotoPage(photos, index), true);
}

QList<NoticePhotoViewer::Photo> NoticePhotoViewer::lastPhotos()
{
    return g_lastPhotos;
}

int NoticePhotoViewer::lastIndex()
{
    return g_lastIndex;
}
