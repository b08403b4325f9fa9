<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AppVersion</name>
    <message>
        <source>版本号：%1</source>
        <translation>Version: %1</translation>
    </message>
</context>
<context>
    <name>Blx</name>
    <message>
        <source>BLX文件自带烧录次数，只能更新离线数据，不支持在线烧录！</source>
        <translation>A BLX file carries its own burn count: it can only update the offline data, not program online!</translation>
    </message>
    <message>
        <source>无法读取,请检查BIN文件路径!</source>
        <translation>Cannot read the file, please check the BIN file path!</translation>
    </message>
    <message>
        <source>生成blx文件失败！</source>
        <translation>Creating the BLX file failed!</translation>
    </message>
    <message>
        <source>生成blx文件成功！</source>
        <translation>BLX file created!</translation>
    </message>
</context>
<context>
    <name>BurnPage</name>
    <message>
        <source>hex(*.hex);;bin(*.bin);;blx(*.blx);;所有文件(*.*)</source>
        <translation>hex(*.hex);;bin(*.bin);;blx(*.blx);;All files(*.*)</translation>
    </message>
    <message>
        <source>固件名中有中文字符，请修改成英文字符！</source>
        <translation>The firmware file name has Chinese characters; rename it with English characters!</translation>
    </message>
    <message>
        <source>txt(*.txt);;</source>
        <translation>txt(*.txt);;</translation>
    </message>
    <message>
        <source>不支持EEPROM烧录！</source>
        <translation> does not support EEPROM programming!</translation>
    </message>
    <message>
        <source>未找到Demo工程：%1</source>
        <translation>Demo project not found: %1</translation>
    </message>
    <message>
        <source>Demo Project导出失败：%1</source>
        <translation>Demo project export failed: %1</translation>
    </message>
    <message>
        <source>Demo Project出成功！</source>
        <translation>Demo project exported!</translation>
    </message>
</context>
<context>
    <name>ClientUpdata</name>
    <message>
        <source>选择文件夹</source>
        <translation>Choose folder</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>下载</source>
        <translation>Download</translation>
    </message>
</context>
<context>
    <name>DebugPage</name>
    <message>
        <source>txt(*.txt);;所有文件(*.*)</source>
        <translation>txt(*.txt);;All files(*.*)</translation>
    </message>
</context>
<context>
    <name>DebugText</name>
    <message>
        <source>磁盘剩余空间不足 %1 MiB</source>
        <translation>less than %1 MiB free on the disk</translation>
    </message>
    <message>
        <source>无法读取接收缓存：%1</source>
        <translation>Cannot read the receive buffer: %1</translation>
    </message>
    <message>
        <source>接收缓存写入失败（%1），其后收到的数据未保存</source>
        <translation>Writing the receive buffer failed (%1); data received after that was not saved</translation>
    </message>
</context>
<context>
    <name>DebugView</name>
    <message>
        <source>（接收缓存写入失败：%1，保存的文件将缺少此后的数据）</source>
        <translation>(Writing the receive buffer failed: %1; a saved file will lack the data after that)</translation>
    </message>
    <message>
        <source>（已丢弃较早的 %1 行，保存的文件完整）</source>
        <translation>(%1 earlier lines dropped from the view; a saved file is complete)</translation>
    </message>
</context>
<context>
    <name>DownloadForm</name>
    <message>
        <source>上位机软件升级下载</source>
        <translation>Software update download</translation>
    </message>
    <message>
        <source>选择文件保存路径:</source>
        <translation>Choose where to save the file:</translation>
    </message>
    <message>
        <source>下载</source>
        <translation>Download</translation>
    </message>
</context>
<context>
    <name>Floatball</name>
    <message>
        <source>退出悬浮球</source>
        <translation>Close the floating ball</translation>
    </message>
</context>
<context>
    <name>HexConvert</name>
    <message>
        <source>警告:hex文件中不同扩展段的数据重叠(偏移%1起，共%2字节)，已按最后一段载入!</source>
        <translation>Warning: data of different extended segments overlap in the HEX file (from offset %1, %2 bytes); the last segment was loaded!</translation>
    </message>
    <message>
        <source>错误:hex文件中不同扩展段的数据重叠(偏移%1起，共%2字节)，不是一个芯片的固件!</source>
        <translation>Error: data of different extended segments overlap in the HEX file (from offset %1, %2 bytes); it is not the firmware of one chip!</translation>
    </message>
    <message>
        <source>无法读取,请检查Hex文件路径!</source>
        <translation>Cannot read the file, please check the HEX file path!</translation>
    </message>
    <message>
        <source>错误:不是标准的hex文件!</source>
        <translation>Error: not a standard HEX file!</translation>
    </message>
    <message>
        <source>错误:hex文件过大!</source>
        <translation>Error: the HEX file is too large!</translation>
    </message>
    <message>
        <source>hex文件转bin文件失败!</source>
        <translation>Converting the HEX file to BIN failed!</translation>
    </message>
</context>
<context>
    <name>IapPage</name>
    <message>
        <source>bin(*.bin);;所有文件(*.*)</source>
        <translation>bin(*.bin);;All files(*.*)</translation>
    </message>
    <message>
        <source>hex(*.hex);;bin(*.bin);;所有文件(*.*)</source>
        <translation>hex(*.hex);;bin(*.bin);;All files(*.*)</translation>
    </message>
</context>
<context>
    <name>ImageFile</name>
    <message>
        <source>无法读取,请检查BIN文件路径!</source>
        <translation>Cannot read the file, please check the BIN file path!</translation>
    </message>
    <message>
        <source>不支持的文件类型，请选择hex、bin或blx文件！</source>
        <translation>Unsupported file type, please choose a HEX, BIN or BLX file!</translation>
    </message>
</context>
<context>
    <name>ImageJobs</name>
    <message>
        <source>hex文件转bin文件失败!</source>
        <translation>Converting the HEX file to BIN failed!</translation>
    </message>
    <message>
        <source>请选择需要加密的bin文件！</source>
        <translation>Please choose the BIN file to encrypt!</translation>
    </message>
    <message>
        <source>请选保存文件的路径！</source>
        <translation>Please choose where to save the file!</translation>
    </message>
    <message>
        <source>配置包未导入：无法创建临时文件夹。</source>
        <translation>Configuration package not imported: cannot create a temporary folder.</translation>
    </message>
    <message>
        <source>配置包未导入：无法保存到%1</source>
        <translation>Configuration package not imported: cannot save to %1</translation>
    </message>
    <message>
        <source>自动离线烧录使能</source>
        <translation>Automatic offline burn</translation>
    </message>
    <message>
        <source>烧录器供电(烧录完成运行程序)</source>
        <translation>Programmer powers the chip (runs after burning)</translation>
    </message>
    <message>
        <source>下载前FLASH擦除使能</source>
        <translation>Erase FLASH before download</translation>
    </message>
    <message>
        <source>擦除EEPROM</source>
        <translation>Erase EEPROM</translation>
    </message>
    <message>
        <source>配置包不能用于Zelko：Zelko不支持芯片型号%1。</source>
        <translation>The package cannot be used on the Zelko: the Zelko does not support the model %1.</translation>
    </message>
    <message>
        <source>配置包不能用于Zelko：Zelko不支持%1。</source>
        <translation>The package cannot be used on the Zelko: the Zelko does not support %1.</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
</context>
<context>
    <name>KelvoTool</name>
    <message>
        <source>操作被中断（信号 %1）</source>
        <translation>Operation interrupted (signal %1)</translation>
    </message>
    <message>
        <source>kelvo-tool 被信号 %1 中断，当前操作未完成！</source>
        <translation>kelvo-tool was interrupted by signal %1, the current operation did not finish!</translation>
    </message>
</context>
<context>
    <name>LanguageMenu</name>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>英文界面无法载入，仍显示中文。</source>
        <translation>The English texts cannot be loaded; the texts stay in Chinese.</translation>
    </message>
</context>
<context>
    <name>LastSetup</name>
    <message>
        <source>上次选择的芯片型号%1已不在型号列表中，未选择。</source>
        <translation>The model chosen last, %1, is no longer in the model list; none selected.</translation>
    </message>
    <message>
        <source>上次载入的文件已不存在，未载入：%1</source>
        <translation>The file loaded last no longer exists; not loaded: %1</translation>
    </message>
    <message>
        <source>已重新载入上次的文件：%1</source>
        <translation>Loaded the last file again: %1</translation>
    </message>
    <message>
        <source>上次载入的文件未能重新载入：%1（%2）</source>
        <translation>The file loaded last could not be loaded again: %1 (%2)</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>MainWindow</source>
        <translation>MainWindow</translation>
    </message>
    <message>
        <source>Vireo</source>
        <translation>Vireo</translation>
    </message>
    <message>
        <source>ZELKO(简易/MASS/PRO)</source>
        <translation>ZELKO (Basic/MASS/PRO)</translation>
    </message>
    <message>
        <source>设置为默认启动设备类型</source>
        <translation>Open this programmer type at start</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>KelvoProgrammer</source>
        <translation>KelvoProgrammer</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
</context>
<context>
    <name>Models</name>
    <message>
        <source>app文件大小超过，请重新载入！</source>
        <translation>The app file is too large, please load it again!</translation>
    </message>
    <message>
        <source>boot文件超过1.8125K，请重新载入！</source>
        <translation>The boot file exceeds 1.8125K, please load it again!</translation>
    </message>
    <message>
        <source>boot文件超过1.75K，请重新载入！</source>
        <translation>The boot file exceeds 1.75K, please load it again!</translation>
    </message>
    <message>
        <source>此导出只支持KM2B41658、KM2B41687、KM2A4X659！</source>
        <translation>This export supports only KM2B41658, KM2B41687 and KM2A4X659!</translation>
    </message>
    <message>
        <source>app文件大小超过14.25K，请重新载入！</source>
        <translation>The app file exceeds 14.25K, please load it again!</translation>
    </message>
    <message>
        <source>app文件大小超过14.2K，请重新载入！</source>
        <translation>The app file exceeds 14.2K, please load it again!</translation>
    </message>
    <message>
        <source>app文件大小超过6.25K，请重新载入！</source>
        <translation>The app file exceeds 6.25K, please load it again!</translation>
    </message>
    <message>
        <source>boot文件超过1.8K，请重新载入！</source>
        <translation>The boot file exceeds 1.8K, please load it again!</translation>
    </message>
</context>
<context>
    <name>PackageCheck</name>
    <message>
        <source>配置包不完整，缺少%1。</source>
        <translation>the configuration package is incomplete, missing %1.</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>配置包中的芯片型号无效（%1）。</source>
        <translation>the chip model in the configuration package is invalid (%1).</translation>
    </message>
    <message>
        <source>配置包中的固件（%1字节）超过%2的上限（%3字节）。</source>
        <translation>the firmware in the configuration package (%1 bytes) exceeds the limit of %2 (%3 bytes).</translation>
    </message>
    <message>
        <source>配置包中的EEPROM文件有误：%1</source>
        <translation>the EEPROM file in the configuration package is wrong: %1</translation>
    </message>
    <message>
        <source>无法读取%1，或它不是配置包文件。</source>
        <translation>cannot read %1, or it is not a configuration package.</translation>
    </message>
    <message>
        <source>配置包未导入：</source>
        <translation>Configuration package not imported: </translation>
    </message>
</context>
<context>
    <name>PackagePanel</name>
    <message>
        <source>导出失败：无法写入参数文件%1</source>
        <translation>Export failed: cannot write the parameter file %1</translation>
    </message>
    <message>
        <source>导出失败：没有可导出的固件bin文件，请先载入固件（HEX文件需已转换出同名bin文件）。</source>
        <translation>Export failed: no firmware bin file to export. Load the firmware first (a HEX file must have been converted into a bin file of the same name).</translation>
    </message>
    <message>
        <source>导出失败：没有可导出的EEPROM文件，请先载入EEPROM文件并勾选EEPROM。</source>
        <translation>Export failed: no EEPROM file to export. Load an EEPROM file and tick EEPROM first.</translation>
    </message>
    <message>
        <source>导出失败：无法写入%1</source>
        <translation>Export failed: cannot write %1</translation>
    </message>
    <message>
        <source>导出成功：%1</source>
        <translation>Exported: %1</translation>
    </message>
    <message>
        <source>pkg(*.pkg);;</source>
        <translation>pkg(*.pkg);;</translation>
    </message>
    <message>
        <source>写入</source>
        <translation>written</translation>
    </message>
    <message>
        <source>擦除</source>
        <translation>erased</translation>
    </message>
    <message>
        <source>不写入</source>
        <translation>not written</translation>
    </message>
    <message>
        <source>配置包已导入：%1
芯片型号：%2
固件：%3字节，校验码%4
EEPROM：%5</source>
        <translation>Package imported: %1
Model: %2
Firmware: %3 bytes, checksum %4
EEPROM: %5</translation>
    </message>
</context>
<context>
    <name>ParameterChecks</name>
    <message>
        <source>无法读取,请检查EEPROM文件路径!</source>
        <translation>Cannot read the file, please check the EEPROM file path!</translation>
    </message>
    <message>
        <source>输入的烧录次数值不能为空，请重新输入！</source>
        <translation>The burn count must not be empty, please enter it again!</translation>
    </message>
    <message>
        <source>输入的烧录次数值超过限制，请重新输入！</source>
        <translation>The burn count exceeds the limit, please enter it again!</translation>
    </message>
    <message>
        <source>输入的烧录次数值中有非法字符，请重新输入！</source>
        <translation>The burn count contains invalid characters, please enter it again!</translation>
    </message>
    <message>
        <source>烧录次数需要大于0，请重新输入！</source>
        <translation>The burn count must be greater than 0, please enter it again!</translation>
    </message>
    <message>
        <source>输入的初值或步长不能为空，请重新输入！</source>
        <translation>The initial value and the step must not be empty, please enter them again!</translation>
    </message>
    <message>
        <source>输入的初值或步长超过4个字节，请重新输入！</source>
        <translation>The initial value or the step exceeds 4 bytes, please enter it again!</translation>
    </message>
    <message>
        <source>输入的初值或步长中有非法字符，请重新输入！</source>
        <translation>The initial value or the step contains invalid characters, please enter it again!</translation>
    </message>
    <message>
        <source>输入的SN码不能为空，请重新输入！</source>
        <translation>The SN must not be empty, please enter it again!</translation>
    </message>
    <message>
        <source>输入的SN码超过8个字节，请重新输入！</source>
        <translation>The SN exceeds 8 bytes, please enter it again!</translation>
    </message>
    <message>
        <source>输入的SN码中有非法字符，请重新输入！</source>
        <translation>The SN contains invalid characters, please enter it again!</translation>
    </message>
    <message>
        <source>输入的SN码有误，请重新输入！</source>
        <translation>The SN is wrong, please enter it again!</translation>
    </message>
    <message>
        <source>eeprom数据中有非法字符！</source>
        <translation>The EEPROM data contains invalid characters!</translation>
    </message>
</context>
<context>
    <name>ProgrammerLock</name>
    <message>
        <source>无法创建锁文件 %1，请检查该文件夹的权限！</source>
        <translation>Cannot create the lock file %1, please check the folder&apos;s permissions!</translation>
    </message>
    <message>
        <source>%1 正被另一个程序使用（%2），请先关闭它！</source>
        <translation>%1 is in use by another program (%2), please close it first!</translation>
    </message>
    <message>
        <source>未知程序</source>
        <translation>unknown program</translation>
    </message>
</context>
<context>
    <name>RWthread</name>
    <message>
        <source>操作已停止!</source>
        <translation>Operation stopped!</translation>
    </message>
    <message>
        <source>滚码值：</source>
        <translation>Rolling code: </translation>
    </message>
    <message>
        <source>校验和：</source>
        <translation>Checksum: </translation>
    </message>
    <message>
        <source>Vireo更新完成!</source>
        <translation>Vireo update complete!</translation>
    </message>
    <message>
        <source>MCU IAP升级完成!</source>
        <translation>MCU IAP upgrade complete!</translation>
    </message>
    <message>
        <source>当前芯片为空片!</source>
        <translation>The chip is blank!</translation>
    </message>
    <message>
        <source>当前芯片为非空片!</source>
        <translation>The chip is not blank!</translation>
    </message>
    <message>
        <source>擦除完成!</source>
        <translation>Erase complete!</translation>
    </message>
    <message>
        <source>下载完成!</source>
        <translation>Download complete!</translation>
    </message>
    <message>
        <source>EEPROM擦除成功!</source>
        <translation>EEPROM erased!</translation>
    </message>
    <message>
        <source>更新EEPROM下载成功!</source>
        <translation>EEPROM updated!</translation>
    </message>
    <message>
        <source>回读取EEPROM失败!</source>
        <translation>Reading back the EEPROM failed!</translation>
    </message>
    <message>
        <source>EEPROM读取完成!</source>
        <translation>EEPROM read complete!</translation>
    </message>
    <message>
        <source>read flash data error！</source>
        <translation>Reading the flash data failed!</translation>
    </message>
    <message>
        <source>进入脱机校验模式成功！</source>
        <translation>Offline verify mode entered!</translation>
    </message>
    <message>
        <source>进入脱机校验模式成功！
&quot;更新离线数据&quot;可退出此模式</source>
        <translation>Offline verify mode entered!
&quot;Update offline data&quot; leaves this mode</translation>
    </message>
    <message>
        <source>进入脱机校验模式失败！</source>
        <translation>Entering offline verify mode failed!</translation>
    </message>
    <message>
        <source>正在执行中，请稍等！</source>
        <translation>Busy, please wait!</translation>
    </message>
    <message>
        <source>查空失败！</source>
        <translation>Blank check failed!</translation>
    </message>
    <message>
        <source>查空操作失败!</source>
        <translation>Blank check operation failed!</translation>
    </message>
    <message>
        <source>查空操作CRC校验失败!</source>
        <translation>Blank check: CRC check failed!</translation>
    </message>
    <message>
        <source>查空接收返回超时！</source>
        <translation>Blank check: reply timed out!</translation>
    </message>
    <message>
        <source>擦除失败！</source>
        <translation>Erase failed!</translation>
    </message>
    <message>
        <source>擦除操作失败!</source>
        <translation>Erase operation failed!</translation>
    </message>
    <message>
        <source>擦除CRC校验失败!</source>
        <translation>Erase: CRC check failed!</translation>
    </message>
    <message>
        <source>擦除接收返回超时！</source>
        <translation>Erase: reply timed out!</translation>
    </message>
    <message>
        <source>更新失败！</source>
        <translation>Update failed!</translation>
    </message>
    <message>
        <source>在线下载握手失败!</source>
        <translation>Online download handshake failed!</translation>
    </message>
    <message>
        <source>在线下载握手CRC校验失败!</source>
        <translation>Online download handshake: CRC check failed!</translation>
    </message>
    <message>
        <source>在线下载握手超时!</source>
        <translation>Online download handshake timed out!</translation>
    </message>
    <message>
        <source>固件信息传输失败!</source>
        <translation>Firmware information transfer failed!</translation>
    </message>
    <message>
        <source>固件信息传输CRC校验失败!</source>
        <translation>Firmware information transfer: CRC check failed!</translation>
    </message>
    <message>
        <source>固件信息接收返回超时!</source>
        <translation>Firmware information: reply timed out!</translation>
    </message>
    <message>
        <source>下载失败!</source>
        <translation>Download failed!</translation>
    </message>
    <message>
        <source>下载CRC校验失败!</source>
        <translation>Download: CRC check failed!</translation>
    </message>
    <message>
        <source>下载接收返回超时！</source>
        <translation>Download: reply timed out!</translation>
    </message>
    <message>
        <source>读滚码失败！</source>
        <translation>Reading the rolling code failed!</translation>
    </message>
    <message>
        <source>读滚码值失败！</source>
        <translation>Reading the rolling code value failed!</translation>
    </message>
    <message>
        <source>读取滚码值CRC校验失败！</source>
        <translation>Rolling code read: CRC check failed!</translation>
    </message>
    <message>
        <source>读滚码超时!</source>
        <translation>Reading the rolling code timed out!</translation>
    </message>
    <message>
        <source>读校验和失败！</source>
        <translation>Reading the checksum failed!</translation>
    </message>
    <message>
        <source>读校验和失败!</source>
        <translation>Reading the checksum failed!</translation>
    </message>
    <message>
        <source>读校验和CRC校验失败!</source>
        <translation>Checksum read: CRC check failed!</translation>
    </message>
    <message>
        <source>读校验和超时!</source>
        <translation>Reading the checksum timed out!</translation>
    </message>
    <message>
        <source>EEPROM下载失败！</source>
        <translation>EEPROM download failed!</translation>
    </message>
    <message>
        <source>更新EEPROM握手失败!</source>
        <translation>EEPROM update handshake failed!</translation>
    </message>
    <message>
        <source>更新EEPROM回读超时!</source>
        <translation>EEPROM update: reply timed out!</translation>
    </message>
    <message>
        <source>EEPROM读取失败！</source>
        <translation>Reading the EEPROM failed!</translation>
    </message>
    <message>
        <source>Vireo固件升级失败！</source>
        <translation>Vireo firmware upgrade failed!</translation>
    </message>
    <message>
        <source>Vireo更新握手失败!</source>
        <translation>Vireo update handshake failed!</translation>
    </message>
    <message>
        <source>Vireo CRC握手失败!</source>
        <translation>Vireo handshake: CRC check failed!</translation>
    </message>
    <message>
        <source>Vireo握手回读超时!</source>
        <translation>Vireo handshake: reply timed out!</translation>
    </message>
    <message>
        <source>Vireo更新失败!</source>
        <translation>Vireo update failed!</translation>
    </message>
    <message>
        <source>Vireo更新CRC校验失败!</source>
        <translation>Vireo update: CRC check failed!</translation>
    </message>
    <message>
        <source>Vireo更新回读超时!</source>
        <translation>Vireo update: reply timed out!</translation>
    </message>
    <message>
        <source>Vireo更新CRC失败!</source>
        <translation>Vireo update: CRC failed!</translation>
    </message>
    <message>
        <source>Vireo更新回读超时！</source>
        <translation>Vireo update: reply timed out!</translation>
    </message>
    <message>
        <source>IAP更新失败！</source>
        <translation>IAP update failed!</translation>
    </message>
    <message>
        <source>MCU IAP升级握手失败!</source>
        <translation>MCU IAP upgrade handshake failed!</translation>
    </message>
    <message>
        <source>MCU IAP升级握手CRC校验失败!</source>
        <translation>MCU IAP upgrade handshake: CRC check failed!</translation>
    </message>
    <message>
        <source>MCU IAP升级握手回读超时！</source>
        <translation>MCU IAP upgrade handshake: reply timed out!</translation>
    </message>
    <message>
        <source>MCU IAP升级失败!</source>
        <translation>MCU IAP upgrade failed!</translation>
    </message>
    <message>
        <source>MCU IAP升级CRC校验失败!</source>
        <translation>MCU IAP upgrade: CRC check failed!</translation>
    </message>
    <message>
        <source>MCU IAP升级回读超时!</source>
        <translation>MCU IAP upgrade: reply timed out!</translation>
    </message>
    <message>
        <source>获取SN码失败！</source>
        <translation>Reading the SN failed!</translation>
    </message>
    <message>
        <source>获取SN码失败!</source>
        <translation>Reading the SN failed!</translation>
    </message>
    <message>
        <source>获取SN码超时！</source>
        <translation>Reading the SN timed out!</translation>
    </message>
    <message>
        <source>更新EEPROM下载失败!</source>
        <translation>EEPROM update download failed!</translation>
    </message>
    <message>
        <source>更新EEPROM CRC校验失败!</source>
        <translation>EEPROM update: CRC check failed!</translation>
    </message>
    <message>
        <source>更新EEPROM超时!</source>
        <translation>EEPROM update timed out!</translation>
    </message>
    <message>
        <source>回读取EEPROM超时!</source>
        <translation>Reading back the EEPROM timed out!</translation>
    </message>
</context>
<context>
    <name>RecordsView</name>
    <message>
        <source>导出CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>生产记录</source>
        <translation>Production records</translation>
    </message>
    <message>
        <source>今日</source>
        <translation>Today</translation>
    </message>
    <message>
        <source>本班次</source>
        <translation>Current shift</translation>
    </message>
    <message>
        <source>类别</source>
        <translation>Category</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>芯片</source>
        <translation>Chips</translation>
    </message>
    <message>
        <source>良品</source>
        <translation>Pass</translation>
    </message>
    <message>
        <source>不良</source>
        <translation>Fail</translation>
    </message>
    <message>
        <source>良率</source>
        <translation>Yield</translation>
    </message>
    <message>
        <source>拒绝</source>
        <translation>Refused</translation>
    </message>
    <message>
        <source>回读</source>
        <translation>Read-backs</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>下载器</source>
        <translation>Programmer</translation>
    </message>
    <message>
        <source>型号</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>操作</source>
        <translation>Operation</translation>
    </message>
    <message>
        <source>原因</source>
        <translation>Reason</translation>
    </message>
    <message>
        <source>滚码、SN或固件CRC</source>
        <translation>Rolling code, SN or image CRC</translation>
    </message>
    <message>
        <source>查找</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>工位</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>滚码</source>
        <translation>Rolling code</translation>
    </message>
    <message>
        <source>编码</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>SN</source>
        <translation>SN</translation>
    </message>
    <message>
        <source>固件CRC</source>
        <translation>Image CRC</translation>
    </message>
    <message>
        <source>统计</source>
        <translation>Statistics</translation>
    </message>
    <message>
        <source>最近失败</source>
        <translation>Recent failures</translation>
    </message>
    <message>
        <source>记录读取失败：%1</source>
        <translation>The records could not be read: %1</translation>
    </message>
    <message>
        <source>芯片 %1  良品 %2  不良 %3  良率 %4  拒绝 %5  回读 %6</source>
        <translation>Chips %1  Pass %2  Fail %3  Yield %4  Refused %5  Read-backs %6</translation>
    </message>
    <message>
        <source>无</source>
        <translation>none</translation>
    </message>
    <message>
        <source>（无）</source>
        <translation>(none)</translation>
    </message>
    <message>
        <source>合计</source>
        <translation>Total</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>芯片/小时</source>
        <translation>Chips/hour</translation>
    </message>
    <message>
        <source>良率(%)</source>
        <translation>Yield (%)</translation>
    </message>
    <message>
        <source>成功</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>只显示最近的 %1 条记录</source>
        <translation>Showing only the latest %1 records</translation>
    </message>
    <message>
        <source>找到 %1 条记录</source>
        <translation>%1 records found</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>导出失败：%1
%2</source>
        <translation>Export failed: %1
%2</translation>
    </message>
    <message>
        <source>已导出 %1 行到 %2</source>
        <translation>Exported %1 rows to %2</translation>
    </message>
</context>
<context>
    <name>ResultIndicator</name>
    <message>
        <source>结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>显示或隐藏结果指示</source>
        <translation>Show or hide the result indicator</translation>
    </message>
    <message>
        <source>良品</source>
        <translation>PASS</translation>
    </message>
    <message>
        <source>不良</source>
        <translation>FAIL</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>DONE</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>FAILED</translation>
    </message>
</context>
<context>
    <name>SafeFile</name>
    <message>
        <source>%1 是符号链接，为防止写到它指向的文件，未写入；请直接选择文件本身</source>
        <translation>%1 is a symbolic link and was not written, so as not to write to the file it points to; please choose the file itself</translation>
    </message>
    <message>
        <source>无法写入文件 %1：%2</source>
        <translation>Cannot write the file %1: %2</translation>
    </message>
    <message>
        <source>%1 不是普通文件</source>
        <translation>%1 is not a regular file</translation>
    </message>
    <message>
        <source>无法读取要保存的数据：%1</source>
        <translation>Cannot read the data to save: %1</translation>
    </message>
</context>
<context>
    <name>Station</name>
    <message>
        <source>请先关闭调试打印！</source>
        <translation>Please turn off debug printing first!</translation>
    </message>
    <message>
        <source>请检查下载器是否已链接！</source>
        <translation>Please check that the programmer is connected!</translation>
    </message>
    <message>
        <source>载入固件数据失败！</source>
        <translation>Loading the firmware data failed!</translation>
    </message>
    <message>
        <source>不支持EEPROM更新！</source>
        <translation> does not support EEPROM update!</translation>
    </message>
    <message>
        <source>载入EEPROM数据失败！</source>
        <translation>Loading the EEPROM data failed!</translation>
    </message>
    <message>
        <source>请先载入需要更新的EEPROM数据！</source>
        <translation>Please load the EEPROM data to update first!</translation>
    </message>
    <message>
        <source>正在执行中，请稍等！</source>
        <translation>Busy, please wait!</translation>
    </message>
    <message>
        <source>载入app数据失败！</source>
        <translation>Loading the app data failed!</translation>
    </message>
    <message>
        <source>载入boot数据失败！</source>
        <translation>Loading the boot data failed!</translation>
    </message>
    <message>
        <source>不支持IAP升级！</source>
        <translation> does not support IAP upgrade!</translation>
    </message>
    <message>
        <source>不支持EEPROM烧写！</source>
        <translation> does not support EEPROM programming!</translation>
    </message>
    <message>
        <source>请载入文件!</source>
        <translation>Please load the files!</translation>
    </message>
    <message>
        <source>请载入bin文件!</source>
        <translation>Please load a BIN file!</translation>
    </message>
    <message>
        <source>保存失败：%1</source>
        <translation>Saving failed: %1</translation>
    </message>
</context>
<context>
    <name>Station::VireoSession</name>
    <message>
        <source>载入EEPROM数据失败！</source>
        <translation>Loading the EEPROM data failed!</translation>
    </message>
    <message>
        <source>无法回读校验和：下载器忙！</source>
        <translation>Cannot read back the checksum: the programmer is busy!</translation>
    </message>
    <message>
        <source>校验失败：下载器校验和 %1，固件校验和 %2！</source>
        <translation>Verify failed: programmer checksum %1, firmware checksum %2!</translation>
    </message>
    <message>
        <source>校验成功：%1</source>
        <translation>Verified: %1</translation>
    </message>
    <message>
        <source>SN码：%1</source>
        <translation>SN: %1</translation>
    </message>
    <message>
        <source>MCU IAP升级完成!</source>
        <translation>MCU IAP upgrade complete!</translation>
    </message>
    <message>
        <source>读取Flash完成!</source>
        <translation>Flash read complete!</translation>
    </message>
    <message>
        <source>操作完成!</source>
        <translation>Operation complete!</translation>
    </message>
    <message>
        <source>操作失败</source>
        <translation>Operation failed</translation>
    </message>
    <message>
        <source>:正在查询...<byte value="xd"/>
</source>
        <translation>:Checking...<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>:正在擦除...<byte value="xd"/>
</source>
        <translation>:Erasing...<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>:开始下载...<byte value="xd"/>
</source>
        <translation>:Starting download...<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>:开始离线下载...<byte value="xd"/>
</source>
        <translation>:Starting offline download...<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>请先载入需要更新的EEPROM数据！</source>
        <translation>Please load the EEPROM data to update first!</translation>
    </message>
    <message>
        <source>请勾选eeprom更新复选框！</source>
        <translation>Please tick the EEPROM update box!</translation>
    </message>
    <message>
        <source>不支持EEPROM读取！</source>
        <translation> does not support EEPROM read!</translation>
    </message>
    <message>
        <source>:正在读取EEPROM数据：<byte value="xd"/>
</source>
        <translation>:Reading the EEPROM data:<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>:开始更新Vireo...<byte value="xd"/>
</source>
        <translation>:Starting the Vireo update...<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>请确认是否连接好Vireo调试器！</source>
        <translation>Please make sure the Vireo programmer is connected!</translation>
    </message>
    <message>
        <source>请载入需要下载的app文件！</source>
        <translation>Please load the app file to download!</translation>
    </message>
    <message>
        <source>请加载需要校验的固件!</source>
        <translation>Please load the firmware to verify!</translation>
    </message>
    <message>
        <source>请打开需要下载的固件!</source>
        <translation>Please open the firmware to download!</translation>
    </message>
    <message>
        <source>正在执行中，请稍等！</source>
        <translation>Busy, please wait!</translation>
    </message>
</context>
<context>
    <name>TouchLib</name>
    <message>
        <source>进入触摸模式失败：</source>
        <translation>Entering touch mode failed: </translation>
    </message>
    <message>
        <source>未进入触摸模式</source>
        <translation>Not in touch mode</translation>
    </message>
    <message>
        <source>触摸模式：%1 个按键</source>
        <translation>Touch mode: %1 keys</translation>
    </message>
    <message>
        <source>保存参数</source>
        <translation>Save parameters</translation>
    </message>
    <message>
        <source>下载触摸测试固件</source>
        <translation>Download touch test firmware</translation>
    </message>
    <message>
        <source>芯片型号：</source>
        <translation>Model: </translation>
    </message>
    <message>
        <source>按键</source>
        <translation>Key</translation>
    </message>
    <message>
        <source>原始值</source>
        <translation>Raw</translation>
    </message>
    <message>
        <source>基线</source>
        <translation>Baseline</translation>
    </message>
    <message>
        <source>差值</source>
        <translation>Difference</translation>
    </message>
    <message>
        <source>阈值</source>
        <translation>Threshold</translation>
    </message>
    <message>
        <source>灵敏度</source>
        <translation>Sensitivity</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>State</translation>
    </message>
    <message>
        <source>无法发送，请检查调试器连接</source>
        <translation>cannot send; check the programmer connection</translation>
    </message>
    <message>
        <source>应答校验错误</source>
        <translation>reply checksum error</translation>
    </message>
    <message>
        <source>编程器无应答</source>
        <translation>no reply from the programmer</translation>
    </message>
    <message>
        <source>已退出触摸模式</source>
        <translation>Left touch mode</translation>
    </message>
    <message>
        <source>退出触摸模式失败</source>
        <translation>Leaving touch mode failed</translation>
    </message>
    <message>
        <source>读取按键：</source>
        <translation>Reading keys: </translation>
    </message>
    <message>
        <source>编程器已退出触摸模式</source>
        <translation>The programmer has left touch mode</translation>
    </message>
    <message>
        <source>读取按键：应答格式错误</source>
        <translation>Reading keys: malformed reply</translation>
    </message>
    <message>
        <source>参数已保存：%1</source>
        <translation>Parameters saved: %1</translation>
    </message>
    <message>
        <source>参数保存失败：%1</source>
        <translation>Saving the parameters failed: %1</translation>
    </message>
    <message>
        <source>按键%1</source>
        <translation>Key %1</translation>
    </message>
    <message>
        <source>按下</source>
        <translation>Pressed</translation>
    </message>
    <message>
        <source>松开</source>
        <translation>Released</translation>
    </message>
    <message>
        <source>编程器拒绝</source>
        <translation>refused by the programmer</translation>
    </message>
    <message>
        <source>应答格式错误</source>
        <translation>malformed reply</translation>
    </message>
</context>
<context>
    <name>TouchPage</name>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>请确定是否已保存调试参数！</source>
        <translation>Have the touch parameters been saved?</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
    <message>
        <source>退出Touch调试模式失败！</source>
        <translation>Leaving touch debug mode failed!</translation>
    </message>
    <message>
        <source>未找到Touch测试固件：%1</source>
        <translation>Touch test firmware not found: %1</translation>
    </message>
    <message>
        <source>Touch测试固件下载未开始</source>
        <translation>Touch test firmware download did not start</translation>
    </message>
    <message>
        <source>Touch测试固件下载完成</source>
        <translation>Touch test firmware downloaded</translation>
    </message>
    <message>
        <source>Touch测试固件下载失败：%1</source>
        <translation>Touch test firmware download failed: %1</translation>
    </message>
</context>
<context>
    <name>TraceLog</name>
    <message>
        <source>追溯记录暂时无法转发到服务器（%1），已保存在本机 %2，服务器恢复后自动转发。烧录不受影响，本次运行不再提示。</source>
        <translation>Traceability records cannot be forwarded to the server for now (%1); they are kept on this computer in %2 and forwarded when the server is back. Programming is not affected; this run will not tell again.</translation>
    </message>
    <message>
        <source>今日 良品 %1  不良 %2</source>
        <translation>Today PASS %1  FAIL %2</translation>
    </message>
    <message>
        <source>%1 条记录暂存待写入</source>
        <translation>%1 records spooled to be written</translation>
    </message>
    <message>
        <source>%1 条记录丢失</source>
        <translation>%1 records lost</translation>
    </message>
    <message>
        <source>（%1）</source>
        <translation> (%1)</translation>
    </message>
    <message>
        <source>，</source>
        <translation>, </translation>
    </message>
    <message>
        <source>追溯记录无法写入数据库 %1（%2），已暂存于 %3，恢复后自动补写。烧录不受影响，本次运行不再提示。</source>
        <translation>Traceability records cannot be written to the database %1 (%2); they are spooled in %3 and written when it is back. Programming is not affected; this run will not tell again.</translation>
    </message>
    <message>
        <source>追溯记录无法写入数据库 %1（%2），也无法暂存，记录已丢失！烧录不受影响，本次运行不再提示。</source>
        <translation>Traceability records cannot be written to the database %1 (%2) nor spooled: the record is lost! Programming is not affected; this run will not tell again.</translation>
    </message>
</context>
<context>
    <name>TraceSeries</name>
    <message>
        <source>码系列数据库无法访问：%1</source>
        <translation>The code series database cannot be reached: %1</translation>
    </message>
    <message>
        <source>码系列 %1 不存在！</source>
        <translation>Code series %1 does not exist!</translation>
    </message>
    <message>
        <source>码系列 %1 的数据无法读取！</source>
        <translation>The data of code series %1 cannot be read!</translation>
    </message>
    <message>
        <source>十六进制初值；或填码系列名（含“-”或“_”），初值和步长取自码系列</source>
        <translation>Hexadecimal initial value; or a code series name (with &quot;-&quot; or &quot;_&quot;), which gives the initial value and the step</translation>
    </message>
    <message>
        <source>16位十六进制SN码；或填SN码系列名（含“-”或“_”），SN码取自码系列</source>
        <translation>16-digit hexadecimal SN; or an SN series name (with &quot;-&quot; or &quot;_&quot;), which gives the SN</translation>
    </message>
    <message>
        <source>使用码系列离线下载时需要设置烧录次数！</source>
        <translation>An offline download with a code series needs a burn count!</translation>
    </message>
    <message>
        <source>系列名由字母、数字、“-”和“_”组成（最多32个），须含“-”或“_”，且不能以它们开头！</source>
        <translation>A series name is made of letters, digits, &quot;-&quot; and &quot;_&quot; (at most 32), must contain &quot;-&quot; or &quot;_&quot; and must not start with them!</translation>
    </message>
    <message>
        <source>步长需要大于0！</source>
        <translation>The step must be greater than 0!</translation>
    </message>
    <message>
        <source>初值不能大于终值！</source>
        <translation>The initial value must not be greater than the last value!</translation>
    </message>
    <message>
        <source>值超过8个字节！</source>
        <translation>The value exceeds 8 bytes!</translation>
    </message>
    <message>
        <source>值超过4个字节！</source>
        <translation>The value exceeds 4 bytes!</translation>
    </message>
    <message>
        <source>码系列 %1 已存在！</source>
        <translation>Code series %1 already exists!</translation>
    </message>
    <message>
        <source>租用的码数需要大于0！</source>
        <translation>The number of codes leased must be greater than 0!</translation>
    </message>
    <message>
        <source>码系列 %1 不是SN码系列！</source>
        <translation>Code series %1 is not an SN series!</translation>
    </message>
    <message>
        <source>码系列 %1 不是滚码系列！</source>
        <translation>Code series %1 is not a rolling code series!</translation>
    </message>
    <message>
        <source>码系列 %1 已用完！</source>
        <translation>Code series %1 is used up!</translation>
    </message>
    <message>
        <source>码系列 %1 只剩 %2 个码，不够 %3 个！</source>
        <translation>Code series %1 has only %2 codes left, fewer than %3!</translation>
    </message>
</context>
<context>
    <name>UpdatePrompts</name>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>自动升级</source>
        <translation>Automatic update</translation>
    </message>
    <message>
        <source>关闭自动升级</source>
        <translation>Automatic update off</translation>
    </message>
    <message>
        <source>检查升级</source>
        <translation>Check for updates</translation>
    </message>
    <message>
        <source>注意：取消自动升级，将不会推送升级消息！</source>
        <translation>Note: with automatic update off, no update messages will be shown!</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
    <message>
        <source>上位机软件升级信息</source>
        <translation>Software update</translation>
    </message>
    <message>
        <source>检测到新版本上位机Ver%1 ，是否升级？</source>
        <translation>New software version Ver%1 found. Update now?</translation>
    </message>
    <message>
        <source>固件升级信息</source>
        <translation>Firmware update</translation>
    </message>
    <message>
        <source>检测到新版本固件Ver%1</source>
        <translation>New firmware version Ver%1 found</translation>
    </message>
    <message>
        <source>当前已是最新版本！</source>
        <translation>This is the latest version!</translation>
    </message>
</context>
<context>
    <name>UpdateSettings</name>
    <message>
        <source>设置保存失败：%1</source>
        <translation>Saving the settings failed: %1</translation>
    </message>
</context>
<context>
    <name>UpdateTexts</name>
    <message>
        <source>远程服务器拒绝连接</source>
        <translation>The remote server refused the connection</translation>
    </message>
    <message>
        <source>访问不到服务器</source>
        <translation>The server cannot be reached</translation>
    </message>
    <message>
        <source>与远程服务器连接超时</source>
        <translation>The connection to the remote server timed out</translation>
    </message>
    <message>
        <source>服务器上没有版本信息文件</source>
        <translation>The server has no version file</translation>
    </message>
    <message>
        <source>服务器上没有升级文件</source>
        <translation>The server has no update file</translation>
    </message>
    <message>
        <source>服务器要求转到其他地址，未跟随</source>
        <translation>The server redirected to another address, not followed</translation>
    </message>
    <message>
        <source>服务器应答错误（HTTP %1）</source>
        <translation>The server answered with an error (HTTP %1)</translation>
    </message>
    <message>
        <source>版本信息文件为空</source>
        <translation>The version file is empty</translation>
    </message>
    <message>
        <source>升级文件为空</source>
        <translation>The update file is empty</translation>
    </message>
    <message>
        <source>版本信息文件不完整</source>
        <translation>The version file is incomplete</translation>
    </message>
    <message>
        <source>升级文件下载不完整</source>
        <translation>The update file download is incomplete</translation>
    </message>
    <message>
        <source>版本信息文件无效</source>
        <translation>The version file is invalid</translation>
    </message>
    <message>
        <source>上位机已是最新版本！</source>
        <translation>The software is already the latest version!</translation>
    </message>
    <message>
        <source>升级文件过大，已停止下载！</source>
        <translation>The update file is too large, the download was stopped!</translation>
    </message>
    <message>
        <source>升级文件签名校验失败，文件已删除，未进行升级！</source>
        <translation>The update file&apos;s signature check failed; the file was deleted and nothing was updated!</translation>
    </message>
    <message>
        <source>升级文件签名校验失败，未进行升级！</source>
        <translation>The update file&apos;s signature check failed; nothing was updated!</translation>
    </message>
    <message>
        <source>升级信息中的文件名无效，已停止升级！</source>
        <translation>The file name in the update information is invalid, the update was stopped!</translation>
    </message>
    <message>
        <source>文件保存失败！</source>
        <translation>Saving the file failed!</translation>
    </message>
</context>
<context>
    <name>Vireo</name>
    <message>
        <source>Vireo</source>
        <translation>Vireo</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-size:12pt; font-weight:600;&quot;&gt;版本号：&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-size:12pt; font-weight:600;&quot;&gt;Version: &lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>调试器已连接</source>
        <translation>Programmer connected</translation>
    </message>
    <message>
        <source>      菜单</source>
        <translation>      Menu</translation>
    </message>
    <message>
        <source>      烧录</source>
        <translation>      Burn</translation>
    </message>
    <message>
        <source>  IAP&amp;&amp;远程</source>
        <translation>  IAP</translation>
    </message>
    <message>
        <source>  检查升级</source>
        <translation>  Updates</translation>
    </message>
    <message>
        <source>  设备选择</source>
        <translation>  Devices</translation>
    </message>
    <message>
        <source>  调试助手</source>
        <translation>  Debug</translation>
    </message>
    <message>
        <source>      触摸</source>
        <translation>      Touch</translation>
    </message>
    <message>
        <source>MCU型号选择</source>
        <translation>MCU model</translation>
    </message>
    <message>
        <source>芯片选型：</source>
        <translation>Model: </translation>
    </message>
    <message>
        <source>烧录速率：</source>
        <translation>Speed: </translation>
    </message>
    <message>
        <source>自动烧录</source>
        <translation>Automatic burn</translation>
    </message>
    <message>
        <source>自动离线烧录使能</source>
        <translation>Automatic offline burn</translation>
    </message>
    <message>
        <source>烧录次数(10进制)</source>
        <translation>Burn count (decimal)</translation>
    </message>
    <message>
        <source>烧录次数(9999999)</source>
        <translation>Burn count (9999999)</translation>
    </message>
    <message>
        <source>滚码设置(十六进制)</source>
        <translation>Rolling code (hex)</translation>
    </message>
    <message>
        <source>滚码使能(00 00 00 00)</source>
        <translation>Enable (00 00 00 00)</translation>
    </message>
    <message>
        <source>初值：</source>
        <translation>Start: </translation>
    </message>
    <message>
        <source>步长：</source>
        <translation>Step: </translation>
    </message>
    <message>
        <source>查空</source>
        <translation>Blank check</translation>
    </message>
    <message>
        <source>擦除FLASH</source>
        <translation>Erase FLASH</translation>
    </message>
    <message>
        <source>在线烧录</source>
        <translation>Online burn</translation>
    </message>
    <message>
        <source>更新离线数据</source>
        <translation>Update offline data</translation>
    </message>
    <message>
        <source>读滚码</source>
        <translation>Read rolling code</translation>
    </message>
    <message>
        <source>读校验和</source>
        <translation>Read checksum</translation>
    </message>
    <message>
        <source>脱机校验</source>
        <translation>Offline checksum</translation>
    </message>
    <message>
        <source>文件设置</source>
        <translation>Files</translation>
    </message>
    <message>
        <source>固件数据载入</source>
        <translation>Load firmware</translation>
    </message>
    <message>
        <source>烧录器供电(烧录完成运行程序)</source>
        <translation>Programmer powers the chip (runs after burning)</translation>
    </message>
    <message>
        <source>下载前FLASH擦除使能</source>
        <translation>Erase FLASH before download</translation>
    </message>
    <message>
        <source>擦除EEPROM</source>
        <translation>Erase EEPROM</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>导入</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>EEPROM 128 byte File</source>
        <translation>EEPROM 128 byte File</translation>
    </message>
    <message>
        <source>EEPROM</source>
        <translation>EEPROM</translation>
    </message>
    <message>
        <source>载入EEPROM文件</source>
        <translation>Load EEPROM file</translation>
    </message>
    <message>
        <source>更新EEPROM</source>
        <translation>Update EEPROM</translation>
    </message>
    <message>
        <source>读取EEPROM</source>
        <translation>Read EEPROM</translation>
    </message>
    <message>
        <source>固件掉电升级</source>
        <translation>Power-off firmware update</translation>
    </message>
    <message>
        <source>Vireo固件升级</source>
        <translation>Update Vireo</translation>
    </message>
    <message>
        <source>Export Demo</source>
        <translation>Export Demo</translation>
    </message>
    <message>
        <source>Read Flash</source>
        <translation>Read Flash</translation>
    </message>
    <message>
        <source>信息视窗</source>
        <translation>Messages</translation>
    </message>
    <message>
        <source>清除窗口</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>校验码：</source>
        <translation>Checksum: </translation>
    </message>
    <message>
        <source>文件大小：</source>
        <translation>File size: </translation>
    </message>
    <message>
        <source>IAP升级</source>
        <translation>IAP update</translation>
    </message>
    <message>
        <source>app文件载入</source>
        <translation>Load app file</translation>
    </message>
    <message>
        <source>IAP离线更新</source>
        <translation>IAP offline update</translation>
    </message>
    <message>
        <source>boot文件与App文件合并</source>
        <translation>Merge boot file and app file</translation>
    </message>
    <message>
        <source>boot文件载入</source>
        <translation>Load boot file</translation>
    </message>
    <message>
        <source>合并生成</source>
        <translation>Merge</translation>
    </message>
    <message>
        <source>合并生成bin文件
并跳转到烧录页面</source>
        <translation>Merges into a bin file
and opens the burn page</translation>
    </message>
    <message>
        <source>远程烧录</source>
        <translation>Remote burn</translation>
    </message>
    <message>
        <source>获取SN码</source>
        <translation>Read SN</translation>
    </message>
    <message>
        <source>SN码值(8Byte)</source>
        <translation>SN (8 bytes)</translation>
    </message>
    <message>
        <source>生成文件</source>
        <translation>Create file</translation>
    </message>
    <message>
        <source>输入SN码(8Byte)：</source>
        <translation>SN (8 bytes): </translation>
    </message>
    <message>
        <source>烧录次数(1-9999999)：</source>
        <translation>Burn count (1-9999999): </translation>
    </message>
    <message>
        <source>bin文件载入</source>
        <translation>Load bin file</translation>
    </message>
    <message>
        <source>浏 览</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>生成BLX文件</source>
        <translation>Create BLX file</translation>
    </message>
    <message>
        <source>数据日志</source>
        <translation>Data log</translation>
    </message>
    <message>
        <source>ASCII</source>
        <translation>ASCII</translation>
    </message>
    <message>
        <source>HEX</source>
        <translation>HEX</translation>
    </message>
    <message>
        <source>按日志模式显示</source>
        <translation>Show as log</translation>
    </message>
    <message>
        <source>接收区自动换行</source>
        <translation>Line break after each block</translation>
    </message>
    <message>
        <source>保存接收到文件</source>
        <translation>Save received data</translation>
    </message>
    <message>
        <source>清除数据日志</source>
        <translation>Clear data log</translation>
    </message>
    <message>
        <source>开启</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>RX</source>
        <translation>RX</translation>
    </message>
    <message>
        <source>复位计数</source>
        <translation>Reset count</translation>
    </message>
    <message>
        <source>Vireo烧录软件</source>
        <translation>Vireo programming software</translation>
    </message>
    <message>
        <source>存储后校验</source>
        <translation>Verify after storing</translation>
    </message>
    <message>
        <source>更新离线数据后回读下载器的校验和，与固件的校验和比对</source>
        <translation>After updating the offline data, reads the programmer&apos;s checksum back and compares it with the firmware&apos;s</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>提示信息</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>Vireo升级失败，请重新操作升级，如不知道怎么操作，</source>
        <translation>The Vireo update failed; please update again. If you do not know how, </translation>
    </message>
    <message>
        <source>具体操作请查看vireo 用户手册！</source>
        <translation>see the Vireo user manual for the steps!</translation>
    </message>
    <message>
        <source>请检查是否连接调试器！</source>
        <translation>Please check that the programmer is connected!</translation>
    </message>
    <message>
        <source>窗口已关闭，操作未完成！</source>
        <translation>Window closed; the operation did not finish!</translation>
    </message>
    <message>
        <source>调试器打开失败</source>
        <translation>Programmer open failed</translation>
    </message>
    <message>
        <source>调试器无访问权限</source>
        <translation>No access to the programmer</translation>
    </message>
    <message>
        <source>已检测到调试器，但当前用户无权打开它。请安装 udev 规则 %1：sudo cp %1 /etc/udev/rules.d/ &amp;&amp; sudo udevadm control --reload-rules &amp;&amp; sudo udevadm trigger，然后重新插拔调试器（见 README）。</source>
        <translation>A programmer was found, but this user may not open it. Install the udev rule %1: sudo cp %1 /etc/udev/rules.d/ &amp;&amp; sudo udevadm control --reload-rules &amp;&amp; sudo udevadm trigger, then plug the programmer in again (see README).</translation>
    </message>
    <message>
        <source>调试器被占用</source>
        <translation>Programmer in use</translation>
    </message>
    <message>
        <source>调试器已链接</source>
        <translation>Programmer linked</translation>
    </message>
    <message>
        <source>调试器已断开</source>
        <translation>Programmer disconnected</translation>
    </message>
    <message>
        <source>bin(*.bin);;所有文件(*.*)</source>
        <translation>bin(*.bin);;All files(*.*)</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>Open File</translation>
    </message>
    <message>
        <source>选择文件夹</source>
        <translation>Choose folder</translation>
    </message>
    <message>
        <source>选择保存位置</source>
        <translation>Choose where to save</translation>
    </message>
    <message>
        <source>All Files (*)</source>
        <translation>All Files (*)</translation>
    </message>
    <message>
        <source>Vireo固件已下载，待调试器可用且调试打印关闭后自动更新</source>
        <translation>Vireo firmware downloaded; it is written once the programmer is free and debug output is off</translation>
    </message>
    <message>
        <source>Vireo固件未写入，待调试器重新连接后自动更新</source>
        <translation>Vireo firmware not written; it is written once the programmer is connected again</translation>
    </message>
    <message>
        <source>调试器序列号：%1  固件版本：%2</source>
        <translation>Programmer serial: %1  Firmware: %2</translation>
    </message>
    <message>
        <source>本工位今日烧录的芯片数：在线烧录与IAP升级（追溯记录）</source>
        <translation>Chips programmed at this station today: online and IAP (traceability records)</translation>
    </message>
</context>
<context>
    <name>WorkbenchUpdates</name>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
</context>
<context>
    <name>Zelko</name>
    <message>
        <source>MainWindow</source>
        <translation>MainWindow</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-size:12pt; font-weight:600;&quot;&gt;版本号：&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-size:12pt; font-weight:600;&quot;&gt;Version: &lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>更新离线数据后读回下载器的校验和，与文件的校验和比对</source>
        <translation>After updating the offline data, reads the programmer&apos;s checksum back and compares it with the file&apos;s</translation>
    </message>
    <message>
        <source>离线数据校验</source>
        <translation>Verify offline data</translation>
    </message>
    <message>
        <source>本工位今日在线烧录的芯片数（追溯记录）</source>
        <translation>Chips programmed online at this station today (traceability records)</translation>
    </message>
    <message>
        <source>串口无连接</source>
        <translation>Port not connected</translation>
    </message>
    <message>
        <source>      菜单</source>
        <translation>      Menu</translation>
    </message>
    <message>
        <source>      烧录</source>
        <translation>      Burn</translation>
    </message>
    <message>
        <source>  检查升级</source>
        <translation>  Updates</translation>
    </message>
    <message>
        <source>  设备选择</source>
        <translation>  Devices</translation>
    </message>
    <message>
        <source>端口操作</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>串口号：</source>
        <translation>Serial port: </translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>EEPROM 128 byte file</source>
        <translation>EEPROM 128 byte file</translation>
    </message>
    <message>
        <source>eeprom</source>
        <translation>eeprom</translation>
    </message>
    <message>
        <source>载入EEPROM文件</source>
        <translation>Load EEPROM file</translation>
    </message>
    <message>
        <source>更新EEPROM</source>
        <translation>Update EEPROM</translation>
    </message>
    <message>
        <source>读取EEPROM</source>
        <translation>Read EEPROM</translation>
    </message>
    <message>
        <source>烧录次数设置(10进制)</source>
        <translation>Burn count (decimal)</translation>
    </message>
    <message>
        <source>烧录次数(最大值9999999)</source>
        <translation>Burn count (max 9999999)</translation>
    </message>
    <message>
        <source>滚码设置(16进制)</source>
        <translation>Rolling code (hex)</translation>
    </message>
    <message>
        <source>滚码使能</source>
        <translation>Enable</translation>
    </message>
    <message>
        <source>初值</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>步长</source>
        <translation>Step</translation>
    </message>
    <message>
        <source>读取滚码</source>
        <translation>Read rolling code</translation>
    </message>
    <message>
        <source>读取校验和</source>
        <translation>Read checksum</translation>
    </message>
    <message>
        <source>在线烧录/IAP升级</source>
        <translation>Online burn/IAP</translation>
    </message>
    <message>
        <source>更新离线数据</source>
        <translation>Update offline data</translation>
    </message>
    <message>
        <source>擦除</source>
        <translation>Erase</translation>
    </message>
    <message>
        <source>MCU型号选择</source>
        <translation>MCU model</translation>
    </message>
    <message>
        <source>MCU型号</source>
        <translation>MCU model</translation>
    </message>
    <message>
        <source>普通下载</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>IAP升级</source>
        <translation>IAP update</translation>
    </message>
    <message>
        <source>文件路径</source>
        <translation>Files</translation>
    </message>
    <message>
        <source>MCU固件</source>
        <translation>MCU firmware</translation>
    </message>
    <message>
        <source>载入</source>
        <translation>Load</translation>
    </message>
    <message>
        <source>boot程序</source>
        <translation>Boot program</translation>
    </message>
    <message>
        <source>复位后运行(烧录成功后自动上电)</source>
        <translation>Run after reset (power on after burn)</translation>
    </message>
    <message>
        <source>读取固件版本号</source>
        <translation>Read firmware version</translation>
    </message>
    <message>
        <source>eeprom信息视窗</source>
        <translation>EEPROM messages</translation>
    </message>
    <message>
        <source>清除窗口</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>信息视窗</source>
        <translation>Messages</translation>
    </message>
    <message>
        <source>校验和</source>
        <translation>Checksum</translation>
    </message>
    <message>
        <source>量产烧录器</source>
        <translation>Mass production programmer</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>串口已连接</source>
        <translation>Serial port connected</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>串口已断开</source>
        <translation>Serial port disconnected</translation>
    </message>
    <message>
        <source>hex(*.hex);;bin(*.bin);;blx(*.blx);;所有文件(*.*)</source>
        <translation>hex(*.hex);;bin(*.bin);;blx(*.blx);;All files(*.*)</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>Open File</translation>
    </message>
    <message>
        <source>请确定是否要进行固件更新！</source>
        <translation>Do you want to update the firmware?</translation>
    </message>
    <message>
        <source>请确定是否要进行boot程序更新！</source>
        <translation>Do you want to update the boot program?</translation>
    </message>
    <message>
        <source>请确认是否要进行EEPROM更新！</source>
        <translation>Do you want to update the EEPROM?</translation>
    </message>
    <message>
        <source>txt(*.txt);;</source>
        <translation>txt(*.txt);;</translation>
    </message>
    <message>
        <source>串口：%1  固件版本：%2</source>
        <translation>Port: %1  Firmware: %2</translation>
    </message>
</context>
<context>
    <name>ZelkoImage</name>
    <message>
        <source>不支持IAP升级！</source>
        <translation> does not support IAP upgrade!</translation>
    </message>
    <message>
        <source>不支持的文件类型，请选择hex或bin文件！</source>
        <translation>Unsupported file type, please choose a HEX or BIN file!</translation>
    </message>
    <message>
        <source>载入app数据失败！</source>
        <translation>Loading the app data failed!</translation>
    </message>
    <message>
        <source>载入boot数据失败！</source>
        <translation>Loading the boot data failed!</translation>
    </message>
    <message>
        <source>请选择您要进行的操作(app或者boot)！</source>
        <translation>Please choose what to program (app or boot)!</translation>
    </message>
    <message>
        <source>&gt; 文件转换完成!</source>
        <translation>&gt; File converted!</translation>
    </message>
    <message>
        <source>--Boot文件大小: </source>
        <translation>--Boot file size: </translation>
    </message>
    <message>
        <source>文件大小: </source>
        <translation> file size: </translation>
    </message>
    <message>
        <source>boot文件大小: </source>
        <translation>Boot file size: </translation>
    </message>
    <message>
        <source>hex文件转bin文件失败!</source>
        <translation>Converting the HEX file to BIN failed!</translation>
    </message>
    <message>
        <source>--Boot与App文件大小: </source>
        <translation>--Boot and app file size: </translation>
    </message>
</context>
<context>
    <name>ZelkoProtocol</name>
    <message>
        <source>下载握手失败！</source>
        <translation>Download handshake failed! </translation>
    </message>
    <message>
        <source>读取校验和：</source>
        <translation>Checksum read: </translation>
    </message>
    <message>
        <source>滚码值：</source>
        <translation>Rolling code: </translation>
    </message>
    <message>
        <source>&gt; 擦除flash完成 !</source>
        <translation>&gt; Flash erase complete!</translation>
    </message>
    <message>
        <source>回读EEPROM数据：<byte value="xd"/>
</source>
        <translation>EEPROM data read back:<byte value="xd"/>
</translation>
    </message>
</context>
<context>
    <name>ZelkoSession</name>
    <message>
        <source>收到意外回复：</source>
        <translation>Unexpected reply: </translation>
    </message>
    <message>
        <source>&gt; 擦除flash完成 !</source>
        <translation>&gt; Flash erase complete!</translation>
    </message>
    <message>
        <source>（下载器共回复 %1 步）</source>
        <translation> (the programmer answered %1 steps)</translation>
    </message>
    <message>
        <source>（已完成 %1/%2 步）</source>
        <translation> (%1/%2 steps done)</translation>
    </message>
    <message>
        <source>（已收到 %1/%2 字节）</source>
        <translation> (%1/%2 bytes received)</translation>
    </message>
    <message>
        <source>串口已断开，当前操作未完成，请检查连接后重试！</source>
        <translation>The serial port was disconnected and the current operation did not finish; please check the connection and try again!</translation>
    </message>
    <message>
        <source>串口已关闭，当前操作未完成！</source>
        <translation>The serial port was closed, the current operation did not finish!</translation>
    </message>
    <message>
        <source>擦除失败！</source>
        <translation>Erase failed! </translation>
    </message>
    <message>
        <source>在线烧录失败！</source>
        <translation>Online programming failed! </translation>
    </message>
    <message>
        <source>更新离线数据失败！</source>
        <translation>Updating the offline data failed! </translation>
    </message>
    <message>
        <source>读取校验和失败！</source>
        <translation>Reading the checksum failed! </translation>
    </message>
    <message>
        <source>读取滚码失败！</source>
        <translation>Reading the rolling code failed! </translation>
    </message>
    <message>
        <source>读取EEPROM失败！</source>
        <translation>Reading the EEPROM failed! </translation>
    </message>
    <message>
        <source>更新EEPROM失败！</source>
        <translation>Updating the EEPROM failed! </translation>
    </message>
    <message>
        <source>读取固件版本号失败！</source>
        <translation>Reading the firmware version failed! </translation>
    </message>
    <message>
        <source>下载器无应答！</source>
        <translation>The programmer does not answer!</translation>
    </message>
    <message>
        <source>下载器正忙，请等待当前操作完成！</source>
        <translation>The programmer is busy, please wait for the current operation to finish!</translation>
    </message>
    <message>
        <source>端口无法打开：没有访问权限。请把当前用户加入“dialout”组，重新登录后再试！</source>
        <translation>The port cannot be opened: no permission. Please add the current user to the &quot;dialout&quot; group, log in again and retry!</translation>
    </message>
    <message>
        <source>端口无法打开：端口不存在或已被拔出！</source>
        <translation>The port cannot be opened: it does not exist or was unplugged!</translation>
    </message>
    <message>
        <source>端口被占用！</source>
        <translation>The port is in use!</translation>
    </message>
    <message>
        <source>下载器不支持该操作！</source>
        <translation>The programmer does not support this operation!</translation>
    </message>
    <message>
        <source>请打开串口！</source>
        <translation>Please open the serial port!</translation>
    </message>
    <message>
        <source>请选择芯片型号！</source>
        <translation>Please choose the chip model!</translation>
    </message>
    <message>
        <source>请选择您要进行的操作(app或者boot)！</source>
        <translation>Please choose what to program (app or boot)!</translation>
    </message>
    <message>
        <source>不支持IAP升级！</source>
        <translation> does not support IAP upgrade!</translation>
    </message>
    <message>
        <source>在线下载不支持码功能和烧录次数功能！</source>
        <translation>Online download supports neither codes nor the burn count!</translation>
    </message>
    <message>
        <source>在线下载不支持滚码功能！</source>
        <translation>Online download does not support the rolling code!</translation>
    </message>
    <message>
        <source>在线下载不支持烧录次数功能！</source>
        <translation>Online download does not support the burn count!</translation>
    </message>
    <message>
        <source>载入EEPROM数据失败！</source>
        <translation>Loading the EEPROM data failed!</translation>
    </message>
    <message>
        <source>不支持EEPROM读取！</source>
        <translation> does not support EEPROM read!</translation>
    </message>
    <message>
        <source>请确认是否要更新EEPROM！！！</source>
        <translation>Please confirm that you want to update the EEPROM!!!</translation>
    </message>
    <message>
        <source>不支持EEPROM烧写！</source>
        <translation> does not support EEPROM programming!</translation>
    </message>
    <message>
        <source>&gt; 在线烧录完成 !</source>
        <translation>&gt; Online programming complete!</translation>
    </message>
    <message>
        <source>&gt; 更新离线数据完成 !</source>
        <translation>&gt; Offline data updated!</translation>
    </message>
    <message>
        <source>&gt; 更新EEPROM完成 !</source>
        <translation>&gt; EEPROM updated!</translation>
    </message>
    <message>
        <source>校验和一致：%1</source>
        <translation>Checksum matches: %1</translation>
    </message>
    <message>
        <source>校验和不一致：下载器 %1，文件 %2！</source>
        <translation>Checksum mismatch: programmer %1, file %2!</translation>
    </message>
    <message>
        <source>下载器回复：</source>
        <translation>Programmer reply: </translation>
    </message>
    <message>
        <source>下载器回复异常！</source>
        <translation>Unexpected programmer reply!</translation>
    </message>
    <message>
        <source>程序已写入，EEPROM未写入：</source>
        <translation>Program written, EEPROM not written: </translation>
    </message>
    <message>
        <source>校验和不一致</source>
        <translation>Checksum mismatch</translation>
    </message>
    <message>
        <source>程序已写入，校验和未读回：</source>
        <translation>Program written, checksum not read back: </translation>
    </message>
</context>
</TS>
