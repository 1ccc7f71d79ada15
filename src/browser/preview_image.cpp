/*
 * Keeps an image and draws it centred through one scene graph node. A new image marks the texture
 * dirty, while a new geometry only moves the rectangle, so resizing uploads nothing.
 */
#include "preview_image.h"

#include <QQuickWindow>
#include <QSGImageNode>

PreviewImage::PreviewImage(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void PreviewImage::setImage(const QImage &image)
{
    m_image = image;
    m_imageDirty = true;
    update();
    Q_EMIT imageChanged();
    Q_EMIT paintedRectChanged();
}

QRectF PreviewImage::paintedRect() const
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return {};
    const QSizeF own = m_image.deviceIndependentSize();
    // A 1000 × 500 image in a 400 × 400 item gets scale 0.4, so 400 × 200 at y = 100.
    const qreal scale = std::min({width() / own.width(), height() / own.height(), qreal(1)});
    const QSizeF size = own * scale;
    return QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void PreviewImage::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    update();
    Q_EMIT paintedRectChanged();
}

QSGNode *PreviewImage::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *node = static_cast<QSGImageNode *>(old);
    if (m_image.isNull()) {
        delete node;
        m_imageDirty = false;
        return nullptr;
    }
    if (!node) {
        node = window()->createImageNode();
        // The node frees its texture when that is replaced or the node is deleted.
        node->setOwnsTexture(true);
        // A new node has no texture yet, even when the image is unchanged.
        m_imageDirty = true;
    }
    if (m_imageDirty) {
        node->setTexture(window()->createTextureFromImage(m_image));
        m_imageDirty = false;
    }
    node->setFiltering(QSGTexture::Linear);
    node->setRect(paintedRect());
    return node;
}
