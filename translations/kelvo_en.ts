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
        <source>_boot_app.blx</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>BLX文件自带烧录次数，只能更新离线数据，不支持在线烧录！</source>
        <translation type="unfinished"></translation>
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
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>错误:hex文件中不同扩展段的数据重叠(偏移%1起，共%2字节)，不是一个芯片的固件!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法读取,请检查Hex文件路径!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>错误:不是标准的hex文件!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>错误:hex文件过大!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>hex文件转bin文件失败!</source>
        <translation type="unfinished"></translation>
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
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>不支持的文件类型，请选择hex、bin或blx文件！</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KelvoTool</name>
    <message>
        <source>操作被中断（信号 %1）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>kelvo-tool 被信号 %1 中断，当前操作未完成！</source>
        <translation type="unfinished"></translation>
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
    <name>Merge</name>
    <message>
        <source>_boot_app.bin</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Models</name>
    <message>
        <source>app文件大小超过，请重新载入！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>boot文件超过1.8125K，请重新载入！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>boot文件超过1.75K，请重新载入！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>此导出只支持KM2B41658、KM2B41687、KM2A4X659！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>app文件大小超过14.25K，请重新载入！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>app文件大小超过14.2K，请重新载入！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>app文件大小超过6.25K，请重新载入！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>boot文件超过1.8K，请重新载入！</source>
        <translation type="unfinished"></translation>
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
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ProgrammerLock</name>
    <message>
        <source>无法创建锁文件 %1，请检查该文件夹的权限！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 正被另一个程序使用（%2），请先关闭它！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未知程序</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RWthread</name>
    <message>
        <source>操作已停止!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>滚码值：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>校验和：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vireo更新完成!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MCU IAP升级完成!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>当前芯片为空片!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>当前芯片为非空片!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>擦除完成!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>下载完成!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EEPROM擦除成功!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>更新EEPROM下载成功!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>回读取EEPROM失败!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EEPROM读取完成!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>read flash data error！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>进入脱机校验模式成功！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>进入脱机校验模式成功！
&quot;更新离线数据&quot;可退出此模式</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>进入脱机校验模式失败！</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SafeFile</name>
    <message>
        <source>%1 是符号链接，为防止写到它指向的文件，未写入；请直接选择文件本身</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法写入文件 %1：%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 不是普通文件</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法读取要保存的数据：%1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Station</name>
    <message>
        <source>hex文件转bin文件失败!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>请选择需要加密的bin文件！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>请选保存文件的路径！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>配置包未导入：无法创建临时文件夹。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>配置包未导入：无法保存到%1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Station::VireoSession</name>
    <message>
        <source>载入EEPROM数据失败！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法回读校验和：下载器忙！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>校验失败：下载器校验和 %1，固件校验和 %2！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>校验成功：%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SN码：%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MCU IAP升级完成!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>读取Flash完成!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>操作完成!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>操作失败</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>:正在查询...<byte value="xd"/>
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>:正在擦除...<byte value="xd"/>
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>:开始下载...<byte value="xd"/>
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>:开始离线下载...<byte value="xd"/>
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>请先载入需要更新的EEPROM数据！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>请勾选eeprom更新复选框！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>不支持EEPROM读取！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>:正在读取EEPROM数据：<byte value="xd"/>
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>:开始更新Vireo...<byte value="xd"/>
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>请确认是否连接好Vireo调试器！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>请载入需要下载的app文件！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>请加载需要校验的固件!</source>
        <translation type="unfinished"></translation>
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
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>今日 良品 %1  不良 %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 条记录暂存待写入</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 条记录丢失</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>（%1）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>，</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>追溯记录无法写入数据库 %1（%2），已暂存于 %3，恢复后自动补写。烧录不受影响，本次运行不再提示。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>追溯记录无法写入数据库 %1（%2），也无法暂存，记录已丢失！烧录不受影响，本次运行不再提示。</source>
        <translation type="unfinished"></translation>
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
        <translation type="unfinished"></translation>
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
        <source>本工位今日在线烧录的芯片数（追溯记录）</source>
        <translation>Chips programmed online at this station today (traceability records)</translation>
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
</context>
<context>
    <name>ZelkoProtocol</name>
    <message>
        <source>下载握手失败！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>读取校验和：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>滚码值：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&gt; 擦除flash完成 !</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>回读EEPROM数据：<byte value="xd"/>
</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
