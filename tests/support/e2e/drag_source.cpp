// A small window that drags one local file when pressed: the end-to-end tests drop files on the
// program's windows with real X input through it. Usage: pv_drag_source <file> <x> <y>
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

namespace {

class Source final : public QWidget {
public:
    explicit Source(QString file) : file_(std::move(file))
    {
        setWindowTitle(QStringLiteral("pv-drag-source"));
        setFixedSize(160, 120);
        setStyleSheet(QStringLiteral("background: #2d7d46;"));
    }

protected:
    void mousePressEvent(QMouseEvent* e) override { start_ = e->position().toPoint(); }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (!(e->buttons() & Qt::LeftButton) || (e->position().toPoint() - start_).manhattanLength() < 8) return;
        auto* mime = new QMimeData();
        mime->setUrls({QUrl::fromLocalFile(file_)});
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        drag->exec(Qt::CopyAction);
    }

private:
    QString file_;
    QPoint start_;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 4) return 2;
    Source w(QString::fromLocal8Bit(argv[1]));
    w.move(QString::fromLatin1(argv[2]).toInt(), QString::fromLatin1(argv[3]).toInt());
    w.show();
    return app.exec();
}
