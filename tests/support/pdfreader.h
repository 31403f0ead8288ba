#pragma once

#include <QList>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

/// Printed PDFs read back with poppler's tools, as a person's PDF reader would see them
/// (header-only).
namespace PdfReader {

/// A tool's standard output ("" when it did not finish within two minutes).
inline QString run(const QString &tool, const QStringList &args)
{
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(120000)) {
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

/// The page count pdfinfo reports (0 for no PDF).
inline int pdfPages(const QString &pdf)
{
    const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
    return pages.match(run(QStringLiteral("pdfinfo"), {pdf})).captured(1).toInt();
}

/// Images listed by pdfimages -list (two heading lines first).
inline int pdfImages(const QString &pdf)
{
    const QStringList lines = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                                  .split(u'\n', Qt::SkipEmptyParts);
    return qMax(0, int(lines.size()) - 2);
}

/// The text of one page (from 1), laid out.
inline QString pdfText(const QString &pdf, int page)
{
    return run(QStringLiteral("pdftotext"),
               {QStringLiteral("-f"),
                QString::number(page),
                QStringLiteral("-l"),
                QString::number(page),
                QStringLiteral("-layout"),
                pdf,
                QStringLiteral("-")});
}

/// A word of a page as pdftotext -bbox places it, in points from the page's top left.
struct PdfWord
{
    QString text;
    QRectF box;
};

/// The words of one page (from 1), in reading order.
inline QList<PdfWord> pdfWords(const QString &pdf, int page)
{
    const QString html = run(QStringLiteral("pdftotext"),
                             {QStringLiteral("-f"),
                              QString::number(page),
                              QStringLiteral("-l"),
                              QString::number(page),
                              QStringLiteral("-bbox"),
                              pdf,
                              QStringLiteral("-")});
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                       "yMax=\"([\\d.]+)\">([^<]*)</word>"));
    QList<PdfWord> words;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QPointF topLeft(m.captured(1).toDouble(), m.captured(2).toDouble());
        const QPointF bottomRight(m.captured(3).toDouble(), m.captured(4).toDouble());
        QString text = m.captured(5);
        text.replace(QStringLiteral("&amp;"), QStringLiteral("&"))
            .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
            .replace(QStringLiteral("&apos;"), QStringLiteral("'"));
        words.append(PdfWord{text, QRectF(topLeft, bottomRight)});
    }
    return words;
}

} // namespace PdfReader
