<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
  <context>
    <name>dpm::app</name>
    <message>
      <source>串口%1不支持RS-485模式（%2），按普通串口继续通讯</source>
      <translation>The serial port %1 does not take the RS-485 mode (%2): going on as a plain serial port</translation>
    </message>
    <message>
      <source>串口%1不支持低延迟模式（%2），继续通讯，回复可能晚到最多16 ms</source>
      <translation>The serial port %1 does not take the low-latency mode (%2): going on, replies may come up to 16 ms late</translation>
    </message>
  </context>
  <context>
    <name>dpm::diagnostics</name>
    <message>
      <source>A相</source>
      <translation>Phase A</translation>
    </message>
    <message>
      <source>B相</source>
      <translation>Phase B</translation>
    </message>
    <message>
      <source>C相</source>
      <translation>Phase C</translation>
    </message>
    <message>
      <source>A相电压</source>
      <translation>Phase A voltage</translation>
    </message>
    <message>
      <source>B相电压</source>
      <translation>Phase B voltage</translation>
    </message>
    <message>
      <source>C相电压</source>
      <translation>Phase C voltage</translation>
    </message>
    <message>
      <source>A相电压总谐波畸变率</source>
      <translation>Phase A voltage THD</translation>
    </message>
    <message>
      <source>B相电压总谐波畸变率</source>
      <translation>Phase B voltage THD</translation>
    </message>
    <message>
      <source>C相电压总谐波畸变率</source>
      <translation>Phase C voltage THD</translation>
    </message>
    <message>
      <source>频率</source>
      <translation>Frequency</translation>
    </message>
    <message>
      <source>电压不平衡度（幅值）</source>
      <translation>Voltage unbalance (magnitudes)</translation>
    </message>
    <message>
      <source>%1 %2次谐波</source>
      <translation>%1 harmonic %2</translation>
    </message>
    <message>
      <source>%1 2～25次谐波（最接近限值：%2次）</source>
      <translation>%1 harmonics 2–25 (closest to its limit: order %2)</translation>
    </message>
    <message>
      <source>%限值</source>
      <translation>% of limit</translation>
    </message>
    <message>
      <source>总</source>
      <translation>Total</translation>
    </message>
    <message>
      <source>%1视在功率与电压×电流不符：S = %2 VA，U·I = %3 VA</source>
      <translation>%1: apparent power does not match voltage × current: S = %2 VA, U·I = %3 VA</translation>
    </message>
    <message>
      <source>%1有功功率与视在功率×功率因数不符：P = %2 W，S·PF = %3 W</source>
      <translation>%1: active power does not match apparent power × power factor: P = %2 W, S·PF = %3 W</translation>
    </message>
    <message>
      <source>%1 P²+Q² 与 S² 不符：√(P²+Q²) = %2 VA，S = %3 VA（THD-I %4%）</source>
      <translation>%1: P²+Q² does not match S²: √(P²+Q²) = %2 VA, S = %3 VA (THD-I %4%)</translation>
    </message>
    <message>
      <source>%1功率因数与夹角不符：PF = %2，cos(%3°) = %4</source>
      <translation>%1: power factor does not match the angle: PF = %2, cos(%3°) = %4</translation>
    </message>
    <message>
      <source>%1%2波峰因数 %3，正弦波应约为 1.41</source>
      <translation>%1: %2 crest factor %3; a sine wave has about 1.41</translation>
    </message>
    <message>
      <source>电压</source>
      <translation>Voltage</translation>
    </message>
    <message>
      <source>电流</source>
      <translation>Current</translation>
    </message>
    <message>
      <source>%1电压线可能断开：电压 %2 V，电流 %3 A</source>
      <translation>%1: voltage lead may be disconnected: voltage %2 V, current %3 A</translation>
    </message>
    <message>
      <source>%1无负载：电流 %2 A，其他相最大 %3 A</source>
      <translation>%1: no load: current %2 A, other phases up to %3 A</translation>
    </message>
    <message>
      <source>%1电压与电流可能不同相：夹角 %2°（同相接线应在 ±60° 之内）</source>
      <translation>%1: voltage and current may be of different phases: angle %2° (within ±60° when wired to the same phase)</translation>
    </message>
    <message>
      <source>%1电流互感器可能接反：有功功率 %2 W，其他相为正</source>
      <translation>%1: current transformer may be reversed: active power %2 W, positive on the other phases</translation>
    </message>
    <message>
      <source>%1功率因数 %2 明显低于其他相（≥ %3），电压与电流可能不同相</source>
      <translation>%1: power factor %2 well below the other phases (≥ %3): voltage and current may be of different phases</translation>
    </message>
    <message>
      <source>电压频率 %1 Hz 超出 %2-%3 Hz</source>
      <translation>Voltage frequency %1 Hz outside %2-%3 Hz</translation>
    </message>
    <message>
      <source>总%1与各相不符：%2 %3，由各相得 %4 %3</source>
      <translation>Total: %1 does not match the phases: %2 %3, from the phases %4 %3</translation>
    </message>
    <message>
      <source>有功功率</source>
      <translation>Active power</translation>
    </message>
    <message>
      <source>无功功率</source>
      <translation>Reactive power</translation>
    </message>
    <message>
      <source>视在功率</source>
      <translation>Apparent power</translation>
    </message>
    <message>
      <source>电压（平均）</source>
      <translation>Voltage (mean)</translation>
    </message>
    <message>
      <source>电流（平均）</source>
      <translation>Current (mean)</translation>
    </message>
    <message>
      <source>有功电能</source>
      <translation>Active energy</translation>
    </message>
    <message>
      <source>正有功电能</source>
      <translation>Active energy import</translation>
    </message>
    <message>
      <source>负有功电能</source>
      <translation>Active energy export</translation>
    </message>
    <message>
      <source>%1%2减少：%3 → %4 Wh</source>
      <translation>%1: %2 decreased: %3 → %4 Wh</translation>
    </message>
    <message>
      <source>正常</source>
      <translation>OK</translation>
    </message>
    <message>
      <source>注意</source>
      <translation>Warning</translation>
    </message>
    <message>
      <source>故障</source>
      <translation>Fault</translation>
    </message>
    <message>
      <source>项目</source>
      <translation>Quantity</translation>
    </message>
    <message>
      <source>测量值</source>
      <translation>Measured</translation>
    </message>
    <message>
      <source>限值</source>
      <translation>Limit</translation>
    </message>
    <message>
      <source>结果</source>
      <translation>Result</translation>
    </message>
    <message>
      <source>合格</source>
      <translation>Pass</translation>
    </message>
    <message>
      <source>超限</source>
      <translation>Out of limits</translation>
    </message>
    <message>
      <source>……另有%1行（见现场诊断窗口）</source>
      <translation>... %1 more rows (see the site diagnostics window)</translation>
    </message>
    <message>
      <source>未召测</source>
      <translation>not read</translation>
    </message>
    <message>
      <source>生成时间：%1</source>
      <translation>Made: %1</translation>
    </message>
    <message>
      <source>仪表标识：%1</source>
      <translation>Meter: %1</translation>
    </message>
    <message>
      <source>通讯设置：%1</source>
      <translation>Link: %1</translation>
    </message>
    <message>
      <source>标称相电压：%1 V    召测次数：%2    最近召测：%3    谐波召测：%4</source>
      <translation>Nominal phase voltage: %1 V    Polls: %2    Last poll: %3    Harmonics read: %4</translation>
    </message>
    <message>
      <source>接线检查：未召测</source>
      <translation>Wiring check: not read</translation>
    </message>
    <message>
      <source>接线检查：%1</source>
      <translation>Wiring check: %1</translation>
    </message>
    <message>
      <source>各项测量值相互一致，未发现接线问题。</source>
      <translation>The measurements agree with each other; no wiring fault found.</translation>
    </message>
    <message>
      <source>尚无召测数据。</source>
      <translation>No poll data yet.</translation>
    </message>
    <message>
      <source>……另有%1条</source>
      <translation>... %1 more</translation>
    </message>
    <message>
      <source>相量图</source>
      <translation>Phasor diagram</translation>
    </message>
    <message>
      <source>电能质量（%1）</source>
      <translation>Power quality (%1)</translation>
    </message>
    <message>
      <source>谐波次数限值：尚未召测谐波。</source>
      <translation>Harmonic order limits: harmonics not read yet.</translation>
    </message>
    <message>
      <source>现场调试报告</source>
      <translation>Commissioning report</translation>
    </message>
    <message>
      <source>：</source>
      <translation>: </translation>
    </message>
    <message>
      <source>%1电流互感器可能接反：有功功率 %2 W，功率因数 %3，夹角 %4°</source>
      <translation>%1: current transformer may be reversed: active power %2 W, power factor %3, angle %4°</translation>
    </message>
    <message>
      <source>%1电流互感器可能接反且电流取自他相：夹角 %2°，与%3的夹角 %4° 相差约 60°</source>
      <translation>%1: current transformer may be reversed and its current taken from another phase: angle %2°, about 60° from %3's angle %4°</translation>
    </message>
    <message>
      <source>仅供参考：仪表的测量方法未知是否符合IEC 61000-4-30 S级或A级</source>
      <translation>Indicative only: the meter's measuring method is not known to be IEC 61000-4-30 class S or A</translation>
    </message>
    <message>
      <source>召测为抽样：只取得各次召测时仪表的数值，两次召测之间的变化未测得</source>
      <translation>Polls are samples: only the meter's values at each poll are known, not what happened between polls</translation>
    </message>
    <message>
      <source>闪变</source>
      <translation>Flicker</translation>
    </message>
    <message>
      <source>电压暂降</source>
      <translation>Voltage dips</translation>
    </message>
    <message>
      <source>电压暂升</source>
      <translation>Voltage swells</translation>
    </message>
    <message>
      <source>未测量</source>
      <translation>Not measured</translation>
    </message>
    <message>
      <source>%1电流</source>
      <translation>%1 current</translation>
    </message>
    <message>
      <source>%1电压</source>
      <translation>%1 voltage</translation>
    </message>
    <message>
      <source>%1参考值太小或无效，无法比较</source>
      <translation>%1: the reference is too small or not a number; nothing to compare</translation>
    </message>
    <message>
      <source>仪表 %1 %3，参考 %2 %3</source>
      <translation>meter %1 %3, reference %2 %3</translation>
    </message>
    <message>
      <source>%1与参考值相符（%2）</source>
      <translation>%1 agrees with the reference (%2)</translation>
    </message>
    <message>
      <source>电流互感器变比可能有误</source>
      <translation>The current transformer ratio may be wrong</translation>
    </message>
    <message>
      <source>电压互感器变比可能有误</source>
      <translation>The voltage transformer ratio may be wrong</translation>
    </message>
    <message>
      <source>%1：仪表读数约为参考值的%2倍（%3）</source>
      <translation>%1: the meter reads about %2 times the reference (%3)</translation>
    </message>
    <message>
      <source>%1：仪表读数约为参考值的1/%2（%3）</source>
      <translation>%1: the meter reads about 1/%2 of the reference (%3)</translation>
    </message>
    <message>
      <source>%1与参考值相差%2%（%3）</source>
      <translation>%1 differs from the reference by %2% (%3)</translation>
    </message>
  </context>
  <context>
    <name>dpm::diagnostics::DiagnosticsWindow</name>
    <message>
      <source>现场诊断</source>
      <translation>Site diagnostics</translation>
    </message>
    <message>
      <source>标称相电压</source>
      <translation>Nominal phase voltage</translation>
    </message>
    <message>
      <source>供电的标称相电压：电压限值为其±10%，断线判断以其为准</source>
      <translation>Nominal phase voltage of the supply: the voltage limits are ±10% of it, and a lost voltage is judged against it</translation>
    </message>
    <message>
      <source>接线检查</source>
      <translation>Wiring check</translation>
    </message>
    <message>
      <source>结论</source>
      <translation>Verdict</translation>
    </message>
    <message>
      <source>说明</source>
      <translation>Details</translation>
    </message>
    <message>
      <source>电能质量（%1）</source>
      <translation>Power quality (%1)</translation>
    </message>
    <message>
      <source>项目</source>
      <translation>Quantity</translation>
    </message>
    <message>
      <source>测量值</source>
      <translation>Measured</translation>
    </message>
    <message>
      <source>限值</source>
      <translation>Limit</translation>
    </message>
    <message>
      <source>结果</source>
      <translation>Result</translation>
    </message>
    <message>
      <source>相量图</source>
      <translation>Phasor diagram</translation>
    </message>
    <message>
      <source>召测谐波与标识</source>
      <translation>Read harmonics and identification</translation>
    </message>
    <message>
      <source>召测三相谐波（判断2～25次谐波限值）和仪表型号、版本；召测数据时不可用</source>
      <translation>Read the harmonics of the three phases (to check the limits of orders 2–25) and the meter's model and versions; not available while reading data</translation>
    </message>
    <message>
      <source>导出调试报告</source>
      <translation>Export commissioning report</translation>
    </message>
    <message>
      <source>将仪表标识、通讯设置、接线检查、相量图和电能质量保存为一页PDF</source>
      <translation>Save the meter identification, communication settings, wiring check, phasor diagram and power quality as a one-page PDF</translation>
    </message>
    <message>
      <source>关闭</source>
      <translation>Close</translation>
    </message>
    <message>
      <source>尚无召测数据：请在主界面召测数据</source>
      <translation>No data read yet: read data in the main window</translation>
    </message>
    <message>
      <source>正常：接线与电能质量均未发现问题</source>
      <translation>OK: no problem found in the wiring or the power quality</translation>
    </message>
    <message>
      <source>合格</source>
      <translation>Pass</translation>
    </message>
    <message>
      <source>超限</source>
      <translation>Out of limits</translation>
    </message>
    <message>
      <source>仪表标识：</source>
      <translation>Meter identification: </translation>
    </message>
    <message>
      <source>未召测</source>
      <translation>not read</translation>
    </message>
    <message>
      <source>召测 %1 次，最近 %2；谐波召测 %3</source>
      <translation>Polls: %1, last %2; harmonics read %3</translation>
    </message>
    <message>
      <source>各项测量值相互一致，未发现接线问题</source>
      <translation>All measured values agree with each other; no wiring problem found</translation>
    </message>
    <message>
      <source>仪表地址 %1</source>
      <translation>meter address %1</translation>
    </message>
    <message>
      <source>网口 %1:%2，%3</source>
      <translation>Network %1:%2, %3</translation>
    </message>
    <message>
      <source>COM%1%2，%3 bit/s，%4</source>
      <translation>COM%1%2, %3 bit/s, %4</translation>
    </message>
    <message>
      <source>（%1）</source>
      <translation> (%1)</translation>
    </message>
    <message>
      <source>接线正常</source>
      <translation>wiring OK</translation>
    </message>
    <message>
      <source>接线需注意</source>
      <translation>wiring needs attention</translation>
    </message>
    <message>
      <source>接线有故障</source>
      <translation>wiring faulty</translation>
    </message>
    <message>
      <source>%1：%2，%3</source>
      <translation>%1: %2, %3</translation>
    </message>
    <message>
      <source>电能质量合格</source>
      <translation>power quality within limits</translation>
    </message>
    <message>
      <source>电能质量超限</source>
      <translation>power quality out of limits</translation>
    </message>
    <message>
      <source>最近一次召测</source>
      <translation>Latest poll</translation>
    </message>
    <message>
      <source>最小/最大/95%分位</source>
      <translation>Min / max / 95th percentile</translation>
    </message>
    <message>
      <source>10分钟统计</source>
      <translation>10-minute survey</translation>
    </message>
    <message>
      <source>%1个10分钟区间，有效%2个，无效%3个（召测缺失超过一半，不计入），覆盖率%4</source>
      <translation>%1 10-minute intervals, %2 valid, %3 invalid (more than half of the polls missing, not counted), coverage %4</translation>
    </message>
    <message>
      <source>尚无完整的10分钟区间：统计从召测开始后的第一个整区间算起</source>
      <translation>No whole 10-minute interval yet: the survey starts with the first whole interval after polling began</translation>
    </message>
    <message>
      <source>无有效区间</source>
      <translation>No valid interval</translation>
    </message>
    <message>
      <source>10分钟统计（%1个区间）</source>
      <translation>10-minute survey (%1 intervals)</translation>
    </message>
    <message>
      <source>%1=%2（%3）</source>
      <translation>%1=%2 (%3)</translation>
    </message>
    <message>
      <source>%1：%2</source>
      <translation>%1: %2</translation>
    </message>
  </context>
  <context>
    <name>dpm::diagnostics::PhasorDiagram</name>
    <message>
      <source>电压按标准相序绘制（0°、−120°、+120°）
仪表不测量电压之间的相角</source>
      <translation>Voltages drawn in the standard phase sequence (0°, −120°, +120°)
The meter does not measure the angles between voltages</translation>
    </message>
    <message>
      <source>尚无召测数据</source>
      <translation>No data read yet</translation>
    </message>
  </context>
  <context>
    <name>dpm::diagnostics::ReportExport</name>
    <message>
      <source>导出调试报告失败：</source>
      <translation>Exporting the commissioning report failed: </translation>
    </message>
    <message>
      <source>导出调试报告成功！</source>
      <translation>Commissioning report exported!</translation>
    </message>
  </context>
  <context>
    <name>dpm::diagnostics::SurveyRead</name>
    <message>
      <source>表格设计缺失：</source>
      <translation>Grid design missing: </translation>
    </message>
    <message>
      <source>召测谐波与标识:</source>
      <translation>Read harmonics and identification: </translation>
    </message>
    <message>
      <source>成功!</source>
      <translation>Done!</translation>
    </message>
    <message>
      <source>召测谐波成功，仪表未应答标识召测！</source>
      <translation>Harmonics read; the meter did not answer the identification read!</translation>
    </message>
  </context>
  <context>
    <name>dpm::harmonics</name>
    <message>
      <source>召测数据</source>
      <translation>Read data</translation>
    </message>
    <message>
      <source>保存为Excel</source>
      <translation>Save as Excel</translation>
    </message>
    <message>
      <source>退出</source>
      <translation>Exit</translation>
    </message>
  </context>
  <context>
    <name>dpm::harmonics::HarmonicAcquisition</name>
    <message>
      <source>召测谐波、波形数据:</source>
      <translation>Read harmonics and waveform data: </translation>
    </message>
    <message>
      <source>锁定0页数据失败！</source>
      <translation>Locking data page 0 failed!</translation>
    </message>
    <message>
      <source>召测页面信息失败！</source>
      <translation>Reading the page information failed!</translation>
    </message>
    <message>
      <source>页面位置为第</source>
      <translation>The meter is on page </translation>
    </message>
    <message>
      <source>页，请重新定位！</source>
      <translation>; please bring it back to the right page!</translation>
    </message>
    <message>
      <source>失败!</source>
      <translation>Failed!</translation>
    </message>
    <message>
      <source>成功!</source>
      <translation>Done!</translation>
    </message>
    <message>
      <source>召测波形曲线:</source>
      <translation>Read waveform curve: </translation>
    </message>
    <message>
      <source>召测波形系数失败，将以AD值显示！</source>
      <translation>Reading the waveform coefficients failed; raw AD values are shown!</translation>
    </message>
    <message>
      <source>召测波形零点失败，将以AD值显示！</source>
      <translation>Reading the waveform zero points failed; raw AD values are shown!</translation>
    </message>
    <message>
      <source>召测波形曲线，失败！</source>
      <translation>Reading the waveform curve failed!</translation>
    </message>
    <message>
      <source>提示</source>
      <translation>Notice</translation>
    </message>
  </context>
  <context>
    <name>dpm::harmonics::HarmonicBarChart</name>
    <message>
      <source>电压</source>
      <translation>Voltage</translation>
    </message>
    <message>
      <source>电流</source>
      <translation>Current</translation>
    </message>
  </context>
  <context>
    <name>dpm::harmonics::HarmonicsWindow</name>
    <message>
      <source>谐波数据</source>
      <translation>Harmonic data</translation>
    </message>
    <message>
      <source>表格设计缺失：</source>
      <translation>Grid design missing: </translation>
    </message>
    <message>
      <source>50次谐波数据  </source>
      <translation>Harmonics (1–50)  </translation>
    </message>
    <message>
      <source>谐波图形：</source>
      <translation>Harmonic chart:</translation>
    </message>
    <message>
      <source>方式一</source>
      <translation>Mode 1</translation>
    </message>
    <message>
      <source>电压、电流各用一根纵轴</source>
      <translation>Voltage and current each on their own axis</translation>
    </message>
    <message>
      <source>方式二</source>
      <translation>Mode 2</translation>
    </message>
    <message>
      <source>恢复100%</source>
      <translation>Reset to 100%</translation>
    </message>
    <message>
      <source>两个图形恢复到全部数据</source>
      <translation>Both charts show all data again</translation>
    </message>
    <message>
      <source>棒形图：</source>
      <translation>Bar chart:</translation>
    </message>
    <message>
      <source>依次召测A、B、C三相的谐波和波形</source>
      <translation>Read the harmonics and waveforms of phases A, B and C in turn</translation>
    </message>
    <message>
      <source>将三相的谐波、波形数据保存为Excel文件</source>
      <translation>Save the harmonic and waveform data of the three phases as an Excel file</translation>
    </message>
    <message>
      <source>导出谐波数据成功！</source>
      <translation>Harmonic data exported successfully!</translation>
    </message>
    <message>
      <source>、</source>
      <translation>, </translation>
    </message>
    <message>
      <source>相召测失败，表中无数据。</source>
      <translation> phase read failed; no data in the sheet.</translation>
    </message>
    <message>
      <source>相50次谐波数据</source>
      <translation>-phase harmonics (1–50)</translation>
    </message>
  </context>
  <context>
    <name>dpm::harmonics::WaveformChart</name>
    <message>
      <source>电压</source>
      <translation>Voltage</translation>
    </message>
    <message>
      <source>电流</source>
      <translation>Current</translation>
    </message>
  </context>
  <context>
    <name>dpm::link</name>
    <message>
      <source>另一次通讯正在进行</source>
      <translation>Another communication is in progress</translation>
    </message>
    <message>
      <source>未选择串口</source>
      <translation>No serial port chosen</translation>
    </message>
    <message>
      <source>请求无法编码</source>
      <translation>Request cannot be encoded</translation>
    </message>
    <message>
      <source>串口无法使用</source>
      <translation>Serial port unusable</translation>
    </message>
    <message>
      <source>网络未连接</source>
      <translation>Network not connected</translation>
    </message>
    <message>
      <source>仪表无回复</source>
      <translation>No reply from the meter</translation>
    </message>
    <message>
      <source>回复错误（校验或长度）</source>
      <translation>Bad reply (checksum or length)</translation>
    </message>
    <message>
      <source>已停止</source>
      <translation>Stopped</translation>
    </message>
    <message>
      <source>：</source>
      <translation>: </translation>
    </message>
    <message>
      <source>仪表地址应为1到247之间的数字！</source>
      <translation>The meter address must be a number from 1 to 247!</translation>
    </message>
    <message>
      <source>串口号不存在</source>
      <translation>No such serial port</translation>
    </message>
    <message>
      <source>串口设备不存在</source>
      <translation>Serial port device missing</translation>
    </message>
    <message>
      <source>串口被占用</source>
      <translation>Serial port in use</translation>
    </message>
    <message>
      <source>无权打开串口（用户须属于dialout组）</source>
      <translation>No permission to open the serial port (the user must be in the dialout group)</translation>
    </message>
    <message>
      <source>串口参数设置失败</source>
      <translation>Setting the serial port parameters failed</translation>
    </message>
    <message>
      <source>串口已断开</source>
      <translation>Serial port disconnected</translation>
    </message>
    <message>
      <source>串口错误</source>
      <translation>Serial port error</translation>
    </message>
    <message>
      <source>连接超时</source>
      <translation>Connection timed out</translation>
    </message>
    <message>
      <source>连接被拒绝</source>
      <translation>Connection refused</translation>
    </message>
    <message>
      <source>找不到主机</source>
      <translation>Host not found</translation>
    </message>
    <message>
      <source>网络错误</source>
      <translation>Network error</translation>
    </message>
    <message>
      <source>无权访问网络</source>
      <translation>No permission to access the network</translation>
    </message>
    <message>
      <source>网络资源不足</source>
      <translation>Not enough network resources</translation>
    </message>
    <message>
      <source>网络错误：</source>
      <translation>Network error: </translation>
    </message>
    <message>
      <source>非法功能</source>
      <translation>Illegal function</translation>
    </message>
    <message>
      <source>非法数据地址</source>
      <translation>Illegal data address</translation>
    </message>
    <message>
      <source>非法数据值</source>
      <translation>Illegal data value</translation>
    </message>
    <message>
      <source>从站设备故障</source>
      <translation>Slave device failure</translation>
    </message>
    <message>
      <source>确认</source>
      <translation>Acknowledge</translation>
    </message>
    <message>
      <source>从站设备忙</source>
      <translation>Slave device busy</translation>
    </message>
    <message>
      <source>未知异常</source>
      <translation>Unknown exception</translation>
    </message>
    <message>
      <source>超时：无回复</source>
      <translation>Timeout: no reply</translation>
    </message>
    <message>
      <source>链路故障</source>
      <translation>Link failure</translation>
    </message>
    <message>
      <source>链路故障：</source>
      <translation>Link failure: </translation>
    </message>
    <message>
      <source>回复不全：%1/%2 字节</source>
      <translation>Incomplete reply: %1/%2 bytes</translation>
    </message>
    <message>
      <source>CRC 错误</source>
      <translation>CRC error</translation>
    </message>
    <message>
      <source>帧过短</source>
      <translation>Frame too short</translation>
    </message>
    <message>
      <source>地址 %1 · 功能 %2</source>
      <translation>Address %1 · function %2</translation>
    </message>
    <message>
      <source> · %1 %2 · 数量 %3</source>
      <translation> · %1 %2 · count %3</translation>
    </message>
    <message>
      <source>读</source>
      <translation>read</translation>
    </message>
    <message>
      <source>写</source>
      <translation>write</translation>
    </message>
    <message>
      <source> · 异常 %1 %2</source>
      <translation> · exception %1 %2</translation>
    </message>
    <message>
      <source> · 异常</source>
      <translation> · exception</translation>
    </message>
    <message>
      <source> · 已写 %1 数量 %2</source>
      <translation> · written %1 count %2</translation>
    </message>
    <message>
      <source> · %1 个寄存器</source>
      <translation> · %1 registers</translation>
    </message>
    <message>
      <source> (整数 %1, 浮点 %2)</source>
      <translation> (integer %1, float %2)</translation>
    </message>
    <message>
      <source>[重试 %1] </source>
      <translation>[retry %1] </translation>
    </message>
    <message>
      <source> (%1× 线路时间)</source>
      <translation> (%1× line time)</translation>
    </message>
    <message>
      <source>回显：本机请求（已跳过）</source>
      <translation>Echo: our own request (skipped)</translation>
    </message>
    <message>
      <source>无关帧：非本次请求的回复（已丢弃）</source>
      <translation>Stray: no reply to this request (dropped)</translation>
    </message>
    <message>
      <source>网关似为Modbus TCP模式，请改用Modbus TCP连接</source>
      <translation>The gateway seems to be in Modbus TCP mode: connect with Modbus TCP</translation>
    </message>
    <message>
      <source>网关似为RTU over TCP（透传）模式，请改用RTU over TCP连接</source>
      <translation>The gateway seems to be in RTU over TCP (transparent) mode: connect with RTU over TCP</translation>
    </message>
  </context>
  <context>
    <name>dpm::link::TrafficLog</name>
    <message>
      <source>发送 %1 · 失败 %2 · %3 ms</source>
      <translation>Sent %1 · failed %2 · %3 ms</translation>
    </message>
  </context>
  <context>
    <name>dpm::measure</name>
    <message>
      <source>导出常规数据成功！</source>
      <translation>Regular data exported successfully!</translation>
    </message>
    <message>
      <source>A相电压</source>
      <translation>Phase A voltage</translation>
    </message>
    <message>
      <source>A相电流</source>
      <translation>Phase A current</translation>
    </message>
    <message>
      <source>B相电压</source>
      <translation>Phase B voltage</translation>
    </message>
    <message>
      <source>B相电流</source>
      <translation>Phase B current</translation>
    </message>
    <message>
      <source>C相电压</source>
      <translation>Phase C voltage</translation>
    </message>
    <message>
      <source>C相电流</source>
      <translation>Phase C current</translation>
    </message>
    <message>
      <source>锁定0页数据失败！</source>
      <translation>Locking data page 0 failed!</translation>
    </message>
    <message>
      <source>召测页面信息失败！</source>
      <translation>Reading the page information failed!</translation>
    </message>
    <message>
      <source>页面位置为第</source>
      <translation>The meter is on page </translation>
    </message>
    <message>
      <source>页，请重新定位！</source>
      <translation>; please bring it back to the right page!</translation>
    </message>
    <message>
      <source>召测静态参数:</source>
      <translation>Read static parameters: </translation>
    </message>
  </context>
  <context>
    <name>dpm::measure::HistoryJournal</name>
    <message>
      <source>不是普通文件</source>
      <translation>Not a regular file</translation>
    </message>
    <message>
      <source>无法写入数据日志：</source>
      <translation>Cannot write the data journal: </translation>
    </message>
    <message>
      <source>
巡检继续进行。</source>
      <translation>
Patrol continues.</translation>
    </message>
    <message>
      <source>是符号链接</source>
      <translation>Is a symbolic link</translation>
    </message>
    <message>
      <source>不是本程序的数据日志</source>
      <translation>Not a data journal of this program</translation>
    </message>
  </context>
  <context>
    <name>dpm::measure::MeasureWindow</name>
    <message>
      <source>清除数据</source>
      <translation>Clear data</translation>
    </message>
    <message>
      <source>清除全部历史数据表中的数据</source>
      <translation>Clear the data of all history sheets</translation>
    </message>
    <message>
      <source>显示或隐藏曲线：</source>
      <translation>Show or hide the curve: </translation>
    </message>
    <message>
      <source>显示全部数据点，并跟随新的数据点</source>
      <translation>Show all data points and follow new ones</translation>
    </message>
    <message>
      <source>控制</source>
      <translation>Control</translation>
    </message>
    <message>
      <source>召测数据</source>
      <translation>Read data</translation>
    </message>
    <message>
      <source>召测一次；勾选“巡检数据”时按延时周期召测，直到“停止”</source>
      <translation>Read once; with “Poll continuously” ticked, read at every interval until “Stop”</translation>
    </message>
    <message>
      <source>巡检数据</source>
      <translation>Poll continuously</translation>
    </message>
    <message>
      <source>按延时周期连续召测</source>
      <translation>Read continuously at the set interval</translation>
    </message>
    <message>
      <source>巡检的间隔，0～65 秒（可带小数）</source>
      <translation>Patrol interval, 0–65 s (decimals allowed)</translation>
    </message>
    <message>
      <source>延时</source>
      <translation>Interval</translation>
    </message>
    <message>
      <source>保存为Excel</source>
      <translation>Save as Excel</translation>
    </message>
    <message>
      <source>将四个历史数据表保存为一个Excel文件</source>
      <translation>Save the four history sheets as one Excel file</translation>
    </message>
    <message>
      <source>召测谐波、波形 （备用）</source>
      <translation>Read harmonics, waveform (spare)</translation>
    </message>
    <message>
      <source>打开谐波、波形窗口</source>
      <translation>Open the harmonics and waveform window</translation>
    </message>
    <message>
      <source>召测数据记录</source>
      <translation>Read records</translation>
    </message>
    <message>
      <source>打开数据记录窗口，下载仪表存储的记录</source>
      <translation>Open the records window to download the records stored in the meter</translation>
    </message>
    <message>
      <source>现场诊断</source>
      <translation>Site diagnostics</translation>
    </message>
    <message>
      <source>接线检查、相量图、电能质量和调试报告</source>
      <translation>Wiring check, phasor diagram, power quality and commissioning report</translation>
    </message>
    <message>
      <source>数据日志</source>
      <translation>Data journal</translation>
    </message>
    <message>
      <source>每次召测后把历史数据追加到导出文件夹的“数据日志(年月日).csv”</source>
      <translation>After each read, append the history to “数据日志(YYMMDD).csv” in the export folder</translation>
    </message>
    <message>
      <source>发送的请求、失败的次数和平均回复时间</source>
      <translation>Requests sent, failures and average reply time</translation>
    </message>
    <message>
      <source>通讯监视 (F12)</source>
      <translation>Communication monitor (F12)</translation>
    </message>
    <message>
      <source>显示每一帧的收发、含义和通讯统计</source>
      <translation>Show every frame sent and received, its meaning and the communication statistics</translation>
    </message>
    <message>
      <source>退出</source>
      <translation>Exit</translation>
    </message>
    <message>
      <source>保存通讯设置并退出</source>
      <translation>Save the communication settings and exit</translation>
    </message>
    <message>
      <source>表格设计缺失：</source>
      <translation>Grid design missing: </translation>
    </message>
    <message>
      <source>取消</source>
      <translation>Cancel</translation>
    </message>
    <message>
      <source>停止</source>
      <translation>Stop</translation>
    </message>
  </context>
  <context>
    <name>dpm::measure::RegularPoll</name>
    <message>
      <source>延时时间最大1分钟！</source>
      <translation>The interval is at most 1 minute!</translation>
    </message>
    <message>
      <source>进行中，请等待!</source>
      <translation>In progress, please wait!</translation>
    </message>
    <message>
      <source>成功!</source>
      <translation>Done!</translation>
    </message>
    <message>
      <source>失败!</source>
      <translation>Failed!</translation>
    </message>
  </context>
  <context>
    <name>dpm::measure::TrendChart</name>
    <message>
      <source>电压(V)</source>
      <translation>Voltage (V)</translation>
    </message>
    <message>
      <source>电流(A)</source>
      <translation>Current (A)</translation>
    </message>
  </context>
  <context>
    <name>dpm::params</name>
    <message>
      <source>使能</source>
      <translation>Enable</translation>
    </message>
    <message>
      <source>上限值</source>
      <translation>Upper limit</translation>
    </message>
    <message>
      <source>下限值</source>
      <translation>Lower limit</translation>
    </message>
    <message>
      <source>与文件比较</source>
      <translation>Compare with file</translation>
    </message>
    <message>
      <source>仪表参数与文件相同：</source>
      <translation>Meter parameters match the file: </translation>
    </message>
    <message>
      <source>%1 项与文件不同：</source>
      <translation>%1 fields differ from the file: </translation>
    </message>
    <message>
      <source>行</source>
      <translation>Row</translation>
    </message>
    <message>
      <source>参数</source>
      <translation>Parameter</translation>
    </message>
    <message>
      <source>文件</source>
      <translation>File</translation>
    </message>
    <message>
      <source>仪表</source>
      <translation>Meter</translation>
    </message>
    <message>
      <source>关</source>
      <translation>Off</translation>
    </message>
    <message>
      <source>开</source>
      <translation>On</translation>
    </message>
    <message>
      <source>电压报警</source>
      <translation>Voltage alarm</translation>
    </message>
    <message>
      <source>电流报警</source>
      <translation>Current alarm</translation>
    </message>
    <message>
      <source>功率报警</source>
      <translation>Power alarm</translation>
    </message>
    <message>
      <source>电压电流倍率：</source>
      <translation>V/I ratios:</translation>
    </message>
    <message>
      <source>倍率选择：</source>
      <translation>Ratio mode:</translation>
    </message>
    <message>
      <source>所有相同一</source>
      <translation>Same for all phases</translation>
    </message>
    <message>
      <source>各分相独立</source>
      <translation>Per phase</translation>
    </message>
    <message>
      <source>电压倍率：</source>
      <translation>Voltage ratio:</translation>
    </message>
    <message>
      <source>电流倍率：</source>
      <translation>Current ratio:</translation>
    </message>
    <message>
      <source>功率倍率：</source>
      <translation>Power ratio:</translation>
    </message>
    <message>
      <source>电压倍率1:</source>
      <translation>Voltage ratio 1:</translation>
    </message>
    <message>
      <source>电流倍率1:</source>
      <translation>Current ratio 1:</translation>
    </message>
    <message>
      <source>功率倍率1:</source>
      <translation>Power ratio 1:</translation>
    </message>
    <message>
      <source>电压倍率2:</source>
      <translation>Voltage ratio 2:</translation>
    </message>
    <message>
      <source>电流倍率2:</source>
      <translation>Current ratio 2:</translation>
    </message>
    <message>
      <source>功率倍率2:</source>
      <translation>Power ratio 2:</translation>
    </message>
    <message>
      <source>电压倍率3:</source>
      <translation>Voltage ratio 3:</translation>
    </message>
    <message>
      <source>电流倍率3:</source>
      <translation>Current ratio 3:</translation>
    </message>
    <message>
      <source>功率倍率3:</source>
      <translation>Power ratio 3:</translation>
    </message>
    <message>
      <source>设置同步源：</source>
      <translation>Sync source:</translation>
    </message>
    <message>
      <source>电压</source>
      <translation>Voltage</translation>
    </message>
    <message>
      <source>电流</source>
      <translation>Current</translation>
    </message>
    <message>
      <source>无</source>
      <translation>None</translation>
    </message>
    <message>
      <source>数据更新  间隔时间：</source>
      <translation>Data update interval:</translation>
    </message>
    <message>
      <source>0.1秒</source>
      <translation>0.1 s</translation>
    </message>
    <message>
      <source>0.25秒</source>
      <translation>0.25 s</translation>
    </message>
    <message>
      <source>0.5秒</source>
      <translation>0.5 s</translation>
    </message>
    <message>
      <source>1秒</source>
      <translation>1 s</translation>
    </message>
    <message>
      <source>2秒</source>
      <translation>2 s</translation>
    </message>
    <message>
      <source>5秒</source>
      <translation>5 s</translation>
    </message>
    <message>
      <source>积分：</source>
      <translation>Integration:</translation>
    </message>
    <message>
      <source>停止</source>
      <translation>Stop</translation>
    </message>
    <message>
      <source>启动</source>
      <translation>Start</translation>
    </message>
    <message>
      <source>清零</source>
      <translation>Reset</translation>
    </message>
    <message>
      <source>积分时间：</source>
      <translation>Integration time:</translation>
    </message>
    <message>
      <source>按键保护：</source>
      <translation>Key lock:</translation>
    </message>
    <message>
      <source>不保护</source>
      <translation>Unlocked</translation>
    </message>
    <message>
      <source>保护</source>
      <translation>Locked</translation>
    </message>
    <message>
      <source>锁定数据：</source>
      <translation>Hold data:</translation>
    </message>
    <message>
      <source>解锁</source>
      <translation>Released</translation>
    </message>
    <message>
      <source>锁定</source>
      <translation>Held</translation>
    </message>
    <message>
      <source>设置线制：</source>
      <translation>Wiring mode:</translation>
    </message>
    <message>
      <source>三相四线</source>
      <translation>3-phase 4-wire</translation>
    </message>
    <message>
      <source>三相三线</source>
      <translation>3-phase 3-wire</translation>
    </message>
    <message>
      <source>单相三线</source>
      <translation>1-phase 3-wire</translation>
    </message>
    <message>
      <source>报警总控制：</source>
      <translation>Alarm master switch:</translation>
    </message>
    <message>
      <source>报警延迟次数：</source>
      <translation>Alarm delay count:</translation>
    </message>
    <message>
      <source>允许零点报警：</source>
      <translation>Alarm at zero:</translation>
    </message>
    <message>
      <source>继电器动作方式：</source>
      <translation>Relay mode:</translation>
    </message>
    <message>
      <source>高低模式</source>
      <translation>High/low</translation>
    </message>
    <message>
      <source>合格不合格模式</source>
      <translation>Pass/fail</translation>
    </message>
    <message>
      <source>允许报警闪烁：</source>
      <translation>Alarm flashing:</translation>
    </message>
    <message>
      <source>报警声音长度：</source>
      <translation>Alarm beep length:</translation>
    </message>
    <message>
      <source>召测</source>
      <translation>Read</translation>
    </message>
    <message>
      <source>设置</source>
      <translation>Write</translation>
    </message>
    <message>
      <source>仪表型号:</source>
      <translation>Model: </translation>
    </message>
    <message>
      <source>软件版本:</source>
      <translation>Software version: </translation>
    </message>
    <message>
      <source>硬件版本:</source>
      <translation>Hardware version: </translation>
    </message>
    <message>
      <source>报警设置</source>
      <translation>Alarm</translation>
    </message>
    <message>
      <source>常规</source>
      <translation>General</translation>
    </message>
    <message>
      <source>全不选</source>
      <translation>Select none</translation>
    </message>
    <message>
      <source>全选</source>
      <translation>Select all</translation>
    </message>
  </context>
  <context>
    <name>dpm::params::FileComparison</name>
    <message>
      <source>参数文件 (*.json)</source>
      <translation>Parameter files (*.json)</translation>
    </message>
    <message>
      <source>参数文件无法使用：</source>
      <translation>Parameter file unusable: </translation>
    </message>
  </context>
  <context>
    <name>dpm::params::ParameterForm</name>
    <message>
      <source>无效的属性值：</source>
      <translation>Invalid property value: </translation>
    </message>
  </context>
  <context>
    <name>dpm::params::ParameterTool</name>
    <message>
      <source>串口无法使用：</source>
      <translation>Serial port unusable: </translation>
    </message>
    <message>
      <source>：已处理 </source>
      <translation>: processed </translation>
    </message>
    <message>
      <source>条参数！</source>
      <translation> parameters!</translation>
    </message>
    <message>
      <source>锁定0页数据失败！</source>
      <translation>Locking data page 0 failed!</translation>
    </message>
    <message>
      <source>成功!</source>
      <translation>Done!</translation>
    </message>
    <message>
      <source>召测参数：</source>
      <translation>Reading parameters: </translation>
    </message>
    <message>
      <source>个参数失败!</source>
      <translation> parameters failed!</translation>
    </message>
    <message>
      <source>通讯失败：</source>
      <translation>Communication failed: </translation>
    </message>
    <message>
      <source>次,继续吗？</source>
      <translation> times, continue?</translation>
    </message>
    <message>
      <source>设置参数：</source>
      <translation>Writing parameters: </translation>
    </message>
    <message>
      <source>已取消，</source>
      <translation>cancelled, </translation>
    </message>
    <message>
      <source>已停止，</source>
      <translation>stopped, </translation>
    </message>
    <message>
      <source>个参数失败，</source>
      <translation> parameters failed, </translation>
    </message>
    <message>
      <source>个参数未设置!</source>
      <translation> parameters not written!</translation>
    </message>
    <message>
      <source>
未召测也未输入，未设置：</source>
      <translation>
Not written, neither read nor entered: </translation>
    </message>
    <message>
      <source>、</source>
      <translation>, </translation>
    </message>
    <message>
      <source>
未选择列表项，未设置：</source>
      <translation>
Not written, no list entry chosen: </translation>
    </message>
  </context>
  <context>
    <name>dpm::params::ParameterWindow</name>
    <message>
      <source>仪表参数设置 [</source>
      <translation>Meter parameters [</translation>
    </message>
    <message>
      <source>仪表参数设置</source>
      <translation>Meter parameters</translation>
    </message>
    <message>
      <source>退出</source>
      <translation>Exit</translation>
    </message>
    <message>
      <source>常规参数</source>
      <translation>General parameters</translation>
    </message>
    <message>
      <source>报警参数设置</source>
      <translation>Alarm parameters</translation>
    </message>
    <message>
      <source>与文件比较</source>
      <translation>Compare with file</translation>
    </message>
    <message>
      <source>读出仪表参数，与参数文件比较（只读不写）</source>
      <translation>Read the meter's parameters and compare them with a parameter file (read only, nothing is written)</translation>
    </message>
    <message>
      <source>读出仪表型号、版本和全部参数</source>
      <translation>Read the meter's model, versions and all parameters</translation>
    </message>
    <message>
      <source>把勾选的参数写入仪表</source>
      <translation>Write the ticked parameters to the meter</translation>
    </message>
  </context>
  <context>
    <name>dpm::platform</name>
    <message>
      <source>至少应选择一条曲线！</source>
      <translation>Select at least one curve!</translation>
    </message>
  </context>
  <context>
    <name>dpm::records</name>
    <message>
      <source>召测数据</source>
      <translation>Read data</translation>
    </message>
    <message>
      <source>保存为Excel</source>
      <translation>Save as Excel</translation>
    </message>
    <message>
      <source>返回主界面</source>
      <translation>Back to main</translation>
    </message>
    <message>
      <source>退出</source>
      <translation>Exit</translation>
    </message>
  </context>
  <context>
    <name>dpm::records::RecordDownload</name>
    <message>
      <source>通讯将耗时：约</source>
      <translation>Communication will take about </translation>
    </message>
    <message>
      <source>小时</source>
      <translation> h </translation>
    </message>
    <message>
      <source>分钟,确定吗？</source>
      <translation> min. Continue?</translation>
    </message>
    <message>
      <source>页面位置为第</source>
      <translation>The meter is on page </translation>
    </message>
    <message>
      <source>页，请重新定位！</source>
      <translation>; please bring it back to the right page!</translation>
    </message>
    <message>
      <source>通讯端口无效（%1），无法召测数据记录！</source>
      <translation>Invalid communication port (%1); cannot read records!</translation>
    </message>
    <message>
      <source>锁定1页数据失败！</source>
      <translation>Locking data page 1 failed!</translation>
    </message>
    <message>
      <source>仪表记录数无效：</source>
      <translation>Invalid meter record count: </translation>
    </message>
    <message>
      <source>条（记录长度</source>
      <translation> (record length </translation>
    </message>
    <message>
      <source>字节），无法召测！</source>
      <translation> bytes); cannot read!</translation>
    </message>
    <message>
      <source>锁定数据失败，请重试！</source>
      <translation>Locking the data failed, please try again!</translation>
    </message>
    <message>
      <source>第%1页的记录数为%2条，与第1页的%3条不一致！</source>
      <translation>Page %1 reports %2 records, which does not match the %3 records of page 1!</translation>
    </message>
    <message>
      <source>召测数据记录，失败！</source>
      <translation>Reading records failed!</translation>
    </message>
    <message>
      <source>提示</source>
      <translation>Notice</translation>
    </message>
    <message>
      <source>记录表最多容纳%1条记录，已保留前%1条！</source>
      <translation>The record table holds at most %1 records; the first %1 were kept!</translation>
    </message>
    <message>
      <source>召测数据：</source>
      <translation>Records read: </translation>
    </message>
    <message>
      <source>条,耗时:</source>
      <translation> records, time: </translation>
    </message>
    <message>
      <source>秒</source>
      <translation> s</translation>
    </message>
    <message>
      <source>召测页面信息失败！</source>
      <translation>Reading the page information failed!</translation>
    </message>
    <message>
      <source>仪表记录已改变：现为%1条（记录长度%2字节），召测开始时为%3条（%4字节）！</source>
      <translation>The meter's records have changed: now %1 records (record length %2 bytes), %3 records (%4 bytes) when the download began!</translation>
    </message>
  </context>
  <context>
    <name>dpm::records::RecordsWindow</name>
    <message>
      <source>数据记录</source>
      <translation>Records</translation>
    </message>
    <message>
      <source>记录模板无法读取：</source>
      <translation>Cannot read the record template: </translation>
    </message>
    <message>
      <source>正在召测数据，返回主界面将停止召测并丢弃已召测的记录，确定吗？</source>
      <translation>Reading is in progress. Going back to the main window stops it and discards the records read so far. Continue?</translation>
    </message>
    <message>
      <source>导出记录成功！</source>
      <translation>Records exported successfully!</translation>
    </message>
    <message>
      <source>停止</source>
      <translation>Stop</translation>
    </message>
    <message>
      <source>召测数据</source>
      <translation>Read data</translation>
    </message>
  </context>
  <context>
    <name>dpm::shell</name>
    <message>
      <source>虚拟仪表</source>
      <translation>virtual meter</translation>
    </message>
    <message>
      <source>连接</source>
      <translation>Connect</translation>
    </message>
    <message>
      <source>断开</source>
      <translation>Disconnect</translation>
    </message>
    <message>
      <source>地址：</source>
      <translation>Address:</translation>
    </message>
    <message>
      <source>通讯端口：</source>
      <translation>Port:</translation>
    </message>
    <message>
      <source>波特率：</source>
      <translation>Baud rate:</translation>
    </message>
    <message>
      <source>设置文件无法读取（%1），已使用默认设置。</source>
      <translation>The settings file cannot be read (%1); the default settings are used.</translation>
    </message>
    <message>
      <source>没有工作表</source>
      <translation>no worksheet</translation>
    </message>
    <message>
      <source>
原文件已另存为：</source>
      <translation>
The file was kept as: </translation>
    </message>
    <message>
      <source>无法保存文件：</source>
      <translation>Cannot save the file: </translation>
    </message>
    <message>
      <source>请求 %1 · 正常 %2 · 超时 %3 · CRC %4 · 不全 %5 · 异常 %6 · 链路 %7 · 重试 %8 · 无关帧 %9 · 回显 %10 · 平均 %11 ms · 最长 %12 ms</source>
      <translation>Requests %1 · good %2 · timeouts %3 · CRC %4 · incomplete %5 · exceptions %6 · link %7 · retries %8 · strays %9 · echoes %10 · mean %11 ms · longest %12 ms</translation>
    </message>
    <message>
      <source>不是普通文件</source>
      <translation>not a regular file</translation>
    </message>
    <message>
      <source>无权读取</source>
      <translation>no permission to read it</translation>
    </message>
    <message>
      <source>文件过大</source>
      <translation>too large</translation>
    </message>
    <message>
      <source>内容无法识别</source>
      <translation>contents not recognised</translation>
    </message>
  </context>
  <context>
    <name>dpm::shell::LinkBar</name>
    <message>
      <source>请输入IP地址！</source>
      <translation>Enter the IP address!</translation>
    </message>
    <message>
      <source>端口号应为1到65535之间的数字！</source>
      <translation>The port must be a number from 1 to 65535!</translation>
    </message>
    <message>
      <source>网关似为Modbus TCP模式：请在网口设置中选择Modbus TCP</source>
      <translation>The gateway seems to be in Modbus TCP mode: choose Modbus TCP in the Network settings</translation>
    </message>
    <message>
      <source>网关似为RTU over TCP（透传）模式：请在网口设置中选择RTU over TCP</source>
      <translation>The gateway seems to be in RTU over TCP (transparent) mode: choose RTU over TCP in the Network settings</translation>
    </message>
    <message>
      <source>IP地址中不能有空格！</source>
      <translation>The IP address cannot contain spaces!</translation>
    </message>
  </context>
  <context>
    <name>dpm::shell::LinkBarWidget</name>
    <message>
      <source>仪表的通讯地址</source>
      <translation>The meter's communication address</translation>
    </message>
    <message>
      <source>与仪表设置相同的波特率</source>
      <translation>The baud rate set in the meter</translation>
    </message>
    <message>
      <source>串口</source>
      <translation>Serial port</translation>
    </message>
    <message>
      <source>网口</source>
      <translation>Network</translation>
    </message>
    <message>
      <source>串口号</source>
      <translation>Serial port number</translation>
    </message>
    <message>
      <source>IP：</source>
      <translation>IP:</translation>
    </message>
    <message>
      <source>Port：</source>
      <translation>Port:</translation>
    </message>
    <message>
      <source>附加间隔：</source>
      <translation>Extra gap:</translation>
    </message>
    <message>
      <source>每次发送请求前，在线路本身的帧间静默（3.5个字符）之外再等待的时间，0为不加。
仪表或网关来不及接连应答时调大；经网口时即收到应答后到发出下一个请求的间隔。</source>
      <translation>Time waited before each request on top of the line's own silence between
frames (3.5 characters); 0 adds none. Raise it when the meter or the gateway
cannot answer requests back to back; over the network it is the pause from a
reply to the next request.</translation>
    </message>
    <message>
      <source>RS-485模式与USB转串口低延迟模式</source>
      <translation>The RS-485 mode and the low-latency mode of USB serial adapters</translation>
    </message>
    <message>
      <source>网关的工作模式：RTU over TCP 原样转发RTU帧（常用端口30000），
Modbus TCP 由网关转换为带MBAP报头、无校验的帧（常用端口502）。须与网关的设置相同。</source>
      <translation>How the gateway is set up: RTU over TCP passes the RTU frames through as they are (usually port 30000),
Modbus TCP has the gateway translate them to frames with an MBAP header and no CRC (usually port 502). Choose as the gateway is set.</translation>
    </message>
  </context>
  <context>
    <name>dpm::shell::MainWindow</name>
    <message>
      <source>仪表设置</source>
      <translation>Meter settings</translation>
    </message>
    <message>
      <source>读出和设置仪表的参数</source>
      <translation>Read and write the meter's parameters</translation>
    </message>
    <message>
      <source>搜索仪表</source>
      <translation>Find meter</translation>
    </message>
    <message>
      <source>地址或波特率未知时：在所选串口上按各波特率和地址1～247查找仪表（只读取，不写入）</source>
      <translation>When the address or baud rate is unknown: look for the meter on the chosen serial port at each baud rate and address 1–247 (reads only, writes nothing)</translation>
    </message>
    <message>
      <source>请将显示设置为小字体(96dpi)!,避免显示不正确！</source>
      <translation>Set the display to small fonts (96 dpi) so that everything is shown correctly!</translation>
    </message>
    <message>
      <source>无权打开串口 %1。
请将当前用户加入 dialout 组（sudo usermod -aG dialout $USER），然后重新登录。</source>
      <translation>No permission to open serial port %1.
Add the current user to the dialout group (sudo usermod -aG dialout $USER), then log in again.</translation>
    </message>
    <message>
      <source>正在搜索仪表……</source>
      <translation>Looking for the meter…</translation>
    </message>
    <message>
      <source>停止</source>
      <translation>Stop</translation>
    </message>
    <message>
      <source>正在搜索：%1 bit/s，地址 %2</source>
      <translation>Looking: %1 bit/s, address %2</translation>
    </message>
    <message>
      <source>找到仪表：地址 %1，%2 bit/s
%3</source>
      <translation>Meter found: address %1, %2 bit/s
%3</translation>
    </message>
    <message>
      <source>未找到仪表：请检查接线和串口</source>
      <translation>No meter found: check the wiring and the serial port</translation>
    </message>
  </context>
  <context>
    <name>dpm::shell::SerialOptionsPopup</name>
    <message>
      <source>RS-485模式（发送时由RTS打开收发器）</source>
      <translation>RS-485 mode (RTS switches the transceiver on while sending)</translation>
    </message>
    <message>
      <source>串口芯片直接接RS-485收发器时勾选：由系统在发送时拉高RTS打开发送器，发完即放开。
USB转RS-485转换器自行切换方向，不需要勾选。</source>
      <translation>Tick for a serial port wired straight to an RS-485 transceiver: the system raises RTS to switch its transmitter on while sending and drops it when done.
USB RS-485 adapters switch by themselves and need none of it.</translation>
    </message>
    <message>
      <source>打开发送器后等待多久再发第一个字节</source>
      <translation>How long after the transmitter is switched on the first byte goes</translation>
    </message>
    <message>
      <source>最后一个字节发完后发送器再保持多久</source>
      <translation>How long the transmitter stays on after the last byte</translation>
    </message>
    <message>
      <source>发送前延时：</source>
      <translation>Delay before sending:</translation>
    </message>
    <message>
      <source>发送后延时：</source>
      <translation>Delay after sending:</translation>
    </message>
    <message>
      <source>低延迟模式（USB转串口）</source>
      <translation>Low-latency mode (USB serial adapter)</translation>
    </message>
    <message>
      <source>许多USB转串口转换器把收到的字节攒至16 ms才交给程序；低延迟模式让回复立即到达。</source>
      <translation>Many USB serial adapters hold received bytes for up to 16 ms before handing them on; the low-latency mode lets replies through at once.</translation>
    </message>
    <message>
      <source>低延迟</source>
      <translation>Low latency</translation>
    </message>
    <message>
      <source>串口选项</source>
      <translation>Serial options</translation>
    </message>
  </context>
  <context>
    <name>dpm::shell::TrafficMonitor</name>
    <message>
      <source>启动以来：</source>
      <translation>Since start: </translation>
    </message>
    <message>
      <source>
最近一分钟：</source>
      <translation>
Last minute: </translation>
    </message>
  </context>
  <context>
    <name>dpm::shell::TrafficWindow</name>
    <message>
      <source>通讯监视</source>
      <translation>Traffic monitor</translation>
    </message>
    <message>
      <source>暂停</source>
      <translation>Pause</translation>
    </message>
    <message>
      <source>暂停显示；记录照常进行</source>
      <translation>Pause the display; recording goes on</translation>
    </message>
    <message>
      <source>只看错误</source>
      <translation>Errors only</translation>
    </message>
    <message>
      <source>清除</source>
      <translation>Clear</translation>
    </message>
    <message>
      <source>复制</source>
      <translation>Copy</translation>
    </message>
    <message>
      <source>保存…</source>
      <translation>Save…</translation>
    </message>
    <message>
      <source>关闭</source>
      <translation>Close</translation>
    </message>
  </context>
  <context>
    <name>dpm::ui::ProgressDialog</name>
    <message>
      <source>通讯</source>
      <translation>Communicating</translation>
    </message>
    <message>
      <source>确定</source>
      <translation>OK</translation>
    </message>
  </context>
  <context>
    <name>grid</name>
    <message>
      <source>电压(V):</source>
      <translation>Voltage (V):</translation>
    </message>
    <message>
      <source>电流(A):</source>
      <translation>Current (A):</translation>
    </message>
    <message>
      <source>功率(W)</source>
      <translation>Power (W)</translation>
    </message>
    <message>
      <source>无功(Var)</source>
      <translation>Reactive (Var)</translation>
    </message>
    <message>
      <source>视在(Va):</source>
      <translation>Apparent (Va):</translation>
    </message>
    <message>
      <source>功率因数:</source>
      <translation>Power factor:</translation>
    </message>
    <message>
      <source>电压频率:</source>
      <translation>Voltage frequency:</translation>
    </message>
    <message>
      <source>电压峰值+:</source>
      <translation>Voltage peak+:</translation>
    </message>
    <message>
      <source>电流峰值+:</source>
      <translation>Current peak+:</translation>
    </message>
    <message>
      <source>电流频率:</source>
      <translation>Current frequency:</translation>
    </message>
    <message>
      <source>电压峰值-:</source>
      <translation>Voltage peak-:</translation>
    </message>
    <message>
      <source>电流峰值-:</source>
      <translation>Current peak-:</translation>
    </message>
    <message>
      <source>功率峰值+:</source>
      <translation>Power peak+:</translation>
    </message>
    <message>
      <source>电压CF:</source>
      <translation>Voltage CF:</translation>
    </message>
    <message>
      <source>功率峰值-:</source>
      <translation>Power peak-:</translation>
    </message>
    <message>
      <source>电流CF:</source>
      <translation>Current CF:</translation>
    </message>
    <message>
      <source>总有功电能:</source>
      <translation>Total active energy:</translation>
    </message>
    <message>
      <source>总安时:</source>
      <translation>Total Ah:</translation>
    </message>
    <message>
      <source>正安时:</source>
      <translation>Positive Ah:</translation>
    </message>
    <message>
      <source>负安时:</source>
      <translation>Negative Ah:</translation>
    </message>
    <message>
      <source>积分时间:</source>
      <translation>Integration time:</translation>
    </message>
    <message>
      <source>角度：</source>
      <translation>Angle:</translation>
    </message>
    <message>
      <source>相位：</source>
      <translation>Phase:</translation>
    </message>
    <message>
      <source>特殊信息:</source>
      <translation>Special info:</translation>
    </message>
    <message>
      <source>1~~50次谐波数据 %   </source>
      <translation>Harmonics 1-50 (%)   </translation>
    </message>
    <message>
      <source>电压谐波</source>
      <translation>Voltage harmonics</translation>
    </message>
    <message>
      <source>基波电压：</source>
      <translation>Fund. voltage:</translation>
    </message>
    <message>
      <source>电压：</source>
      <translation>Voltage:</translation>
    </message>
    <message>
      <source>电流谐波</source>
      <translation>Current harmonics</translation>
    </message>
    <message>
      <source>基波电流：</source>
      <translation>Fund. current:</translation>
    </message>
    <message>
      <source>电流：</source>
      <translation>Current:</translation>
    </message>
    <message>
      <source>单元</source>
      <translation>Cell</translation>
    </message>
    <message>
      <source>记录</source>
      <translation>Records</translation>
    </message>
    <message>
      <source>THDu：</source>
      <translation>THDu:</translation>
    </message>
    <message>
      <source>THDi：</source>
      <translation>THDi:</translation>
    </message>
  </context>
</TS>
