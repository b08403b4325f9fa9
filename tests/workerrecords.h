// Filling a worker's job as the session's launchers do, for the tests that
// drive the worker on its own.
#pragma once

#include "vireo/inforecord.h"
#include "vireo/records.h"
#include "vireo/rwthread.h"

#include <QByteArray>
#include <cstring>

// The command record for operation on model number `model` at 400 kHz.
inline void setCommand(VireoCommandJob &job, uint8_t operation, uint8_t model = 3)
{
    const VireoRecords::CommandRecord record = VireoRecords::commandRecord(operation, model, 40);
    std::memset(job.cmdRecord, 0, sizeof job.cmdRecord);
    std::memcpy(job.cmdRecord, record.data(), record.size());
}

inline void setIapCommand(VireoCommandJob &job, uint8_t operation, uint8_t model)
{
    const VireoRecords::CommandRecord record = VireoRecords::iapCommandRecord(operation, model);
    std::memset(job.cmdRecord, 0, sizeof job.cmdRecord);
    std::memcpy(job.cmdRecord, record.data(), record.size());
}

// The image in `chunk`-byte records, described by an information record
// named "app" and an update record named "fw".
inline void loadTransfer(VireoCommandJob &job, const QByteArray &image, int chunk)
{
    const auto *bytes = reinterpret_cast<const uint8_t *>(image.constData());
    job.image = image;
    job.totalSteps = (image.size() + chunk - 1) / chunk;
    ProductionInfo::Record info{};
    ProductionInfo::packProductionFields(ProductionOptions{}, info);
    ProductionInfo::writeName(QStringLiteral("app"), info);
    ProductionInfo::writeImageFields(bytes, quint32(image.size()), info);
    std::memcpy(job.infoRecord, info, sizeof info);
    const VireoRecords::UpdateRecord update =
        VireoRecords::updateRecord(QStringLiteral("fw"), bytes, quint32(image.size()));
    std::memset(job.updateRecord, 0, sizeof job.updateRecord);
    std::memcpy(job.updateRecord, update.data(), update.size());
}

// One of the worker's time-outs or pauses, for the commands started after.
inline void setTiming(RWthread &worker, int RWthread::Timing::*field, int ms)
{
    RWthread::Timing timing = worker.timing();
    timing.*field = ms;
    worker.setTiming(timing);
}

// The job of this command, with the records and flags of `job`.
inline VireoCommandJob commandJob(int command, VireoCommandJob job = VireoCommandJob())
{
    job.command = command;
    return job;
}
