// Filling a worker's records as the window's launchers do, for the tests
// that drive the worker on its own.
#pragma once

#include "vireo/inforecord.h"
#include "vireo/records.h"
#include "vireo/rwthread.h"

#include <QByteArray>
#include <cstring>

// The command record for operation on model number `model` at 400 kHz.
inline void setCommand(RWthread &worker, uint8_t operation, uint8_t model = 3)
{
    const VireoRecords::CommandRecord record = VireoRecords::commandRecord(operation, model, 40);
    std::memset(worker.cmdRecord, 0, sizeof worker.cmdRecord);
    std::memcpy(worker.cmdRecord, record.data(), record.size());
}

inline void setIapCommand(RWthread &worker, uint8_t operation, uint8_t model)
{
    const VireoRecords::CommandRecord record = VireoRecords::iapCommandRecord(operation, model);
    std::memset(worker.cmdRecord, 0, sizeof worker.cmdRecord);
    std::memcpy(worker.cmdRecord, record.data(), record.size());
}

// The image in `chunk`-byte records, described by an information record
// named "app" and an update record named "fw".
inline void loadTransfer(RWthread &worker, const QByteArray &image, int chunk)
{
    const auto *bytes = reinterpret_cast<const uint8_t *>(image.constData());
    std::memcpy(worker.imageBuffer, bytes, size_t(image.size()));
    worker.dataPointer = worker.imageBuffer;
    worker.remainingBytes = image.size();
    worker.totalSteps = (image.size() + chunk - 1) / chunk;
    ProductionInfo::Record info{};
    ProductionInfo::packProductionFields(ProductionOptions{}, info);
    ProductionInfo::writeName(QStringLiteral("app"), info);
    ProductionInfo::writeImageFields(bytes, quint32(image.size()), info);
    std::memcpy(worker.infoRecord, info, sizeof info);
    const VireoRecords::UpdateRecord update =
        VireoRecords::updateRecord(QStringLiteral("fw"), bytes, quint32(image.size()));
    std::memset(worker.updateRecord, 0, sizeof worker.updateRecord);
    std::memcpy(worker.updateRecord, update.data(), update.size());
}
