<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
  <context>
    <name>grid</name>
    <message>
      <source>A相数据</source>
      <translation>Phase A data</translation>
    </message>
    <message>
      <source>A相电压(V):</source>
      <translation>Ph. A voltage (V):</translation>
    </message>
    <message>
      <source>A相电流(A):</source>
      <translation>Ph. A current (A):</translation>
    </message>
    <message>
      <source>A相功率(W)</source>
      <translation>Ph. A power (W)</translation>
    </message>
    <message>
      <source>A相无功(Var)</source>
      <translation>Ph. A reactive (Var)</translation>
    </message>
    <message>
      <source>A相视在(Va):</source>
      <translation>Ph. A apparent (Va):</translation>
    </message>
    <message>
      <source>A相功率因数:</source>
      <translation>Ph. A power factor:</translation>
    </message>
    <message>
      <source>A相夹角(I-U):</source>
      <translation>Ph. A angle (I-U):</translation>
    </message>
    <message>
      <source>电压频率:</source>
      <translation>Voltage frequency:</translation>
    </message>
    <message>
      <source>电流频率:</source>
      <translation>Current frequency:</translation>
    </message>
    <message>
      <source>备用:</source>
      <translation>Spare:</translation>
    </message>
    <message>
      <source>积分时间:</source>
      <translation>Integration time:</translation>
    </message>
    <message>
      <source>A相有功电能:</source>
      <translation>Ph. A active energy:</translation>
    </message>
    <message>
      <source>A相正有功电能:</source>
      <translation>Ph. A active import:</translation>
    </message>
    <message>
      <source>A相负有功电能:</source>
      <translation>Ph. A active export:</translation>
    </message>
    <message>
      <source>B相数据</source>
      <translation>Phase B data</translation>
    </message>
    <message>
      <source>B相电压(V):</source>
      <translation>Ph. B voltage (V):</translation>
    </message>
    <message>
      <source>B相电流(A):</source>
      <translation>Ph. B current (A):</translation>
    </message>
    <message>
      <source>B相功率(W)</source>
      <translation>Ph. B power (W)</translation>
    </message>
    <message>
      <source>B相无功(Var)</source>
      <translation>Ph. B reactive (Var)</translation>
    </message>
    <message>
      <source>B相视在(Va):</source>
      <translation>Ph. B apparent (Va):</translation>
    </message>
    <message>
      <source>B相功率因数:</source>
      <translation>Ph. B power factor:</translation>
    </message>
    <message>
      <source>B相夹角(I-U):</source>
      <translation>Ph. B angle (I-U):</translation>
    </message>
    <message>
      <source>B相有功电能:</source>
      <translation>Ph. B active energy:</translation>
    </message>
    <message>
      <source>B相正有功电能:</source>
      <translation>Ph. B active import:</translation>
    </message>
    <message>
      <source>B相负有功电能:</source>
      <translation>Ph. B active export:</translation>
    </message>
    <message>
      <source>C相数据</source>
      <translation>Phase C data</translation>
    </message>
    <message>
      <source>C相电压(V):</source>
      <translation>Ph. C voltage (V):</translation>
    </message>
    <message>
      <source>C相电流(A):</source>
      <translation>Ph. C current (A):</translation>
    </message>
    <message>
      <source>C相功率(W)</source>
      <translation>Ph. C power (W)</translation>
    </message>
    <message>
      <source>C相无功(Var)</source>
      <translation>Ph. C reactive (Var)</translation>
    </message>
    <message>
      <source>C相视在(Va):</source>
      <translation>Ph. C apparent (Va):</translation>
    </message>
    <message>
      <source>C相功率因数:</source>
      <translation>Ph. C power factor:</translation>
    </message>
    <message>
      <source>C相夹角(I-U):</source>
      <translation>Ph. C angle (I-U):</translation>
    </message>
    <message>
      <source>C相有功电能:</source>
      <translation>Ph. C active energy:</translation>
    </message>
    <message>
      <source>C相正有功电能:</source>
      <translation>Ph. C active import:</translation>
    </message>
    <message>
      <source>C相负有功电能:</source>
      <translation>Ph. C active export:</translation>
    </message>
    <message>
      <source>平均数据</source>
      <translation>Average data</translation>
    </message>
    <message>
      <source>平均电压(V):</source>
      <translation>Avg. voltage (V):</translation>
    </message>
    <message>
      <source>平均电流(A):</source>
      <translation>Avg. current (A):</translation>
    </message>
    <message>
      <source>总功率(W)</source>
      <translation>Total power (W)</translation>
    </message>
    <message>
      <source>总无功(Var)</source>
      <translation>Total reactive (Var)</translation>
    </message>
    <message>
      <source>总视在(Va):</source>
      <translation>Total apparent (Va):</translation>
    </message>
    <message>
      <source>总功率因数:</source>
      <translation>Total power factor:</translation>
    </message>
    <message>
      <source>平均夹角(I-U):</source>
      <translation>Avg. angle (I-U):</translation>
    </message>
    <message>
      <source>总有功电能:</source>
      <translation>Total active energy:</translation>
    </message>
    <message>
      <source>正有功电能:</source>
      <translation>Active import:</translation>
    </message>
    <message>
      <source>负有功电能:</source>
      <translation>Active export:</translation>
    </message>
    <message>
      <source>Eph-(当前)</source>
      <translation>Eph- (present)</translation>
    </message>
    <message>
      <source>Eph-(上次)</source>
      <translation>Eph- (last)</translation>
    </message>
    <message>
      <source>Eph-(前次)</source>
      <translation>Eph- (before last)</translation>
    </message>
    <message>
      <source>Eqm+(当前)</source>
      <translation>Eqm+ (present)</translation>
    </message>
    <message>
      <source>Eqm+(上次)</source>
      <translation>Eqm+ (last)</translation>
    </message>
    <message>
      <source>Eqm+(前次)</source>
      <translation>Eqm+ (before last)</translation>
    </message>
    <message>
      <source>Eqm-(当前)</source>
      <translation>Eqm- (present)</translation>
    </message>
    <message>
      <source>Eqm-(上次)</source>
      <translation>Eqm- (last)</translation>
    </message>
    <message>
      <source>Eqm-(前次)</source>
      <translation>Eqm- (before last)</translation>
    </message>
    <message>
      <source>Eqh+(当前)</source>
      <translation>Eqh+ (present)</translation>
    </message>
    <message>
      <source>Eqh+(上次)</source>
      <translation>Eqh+ (last)</translation>
    </message>
    <message>
      <source>Eqh+(前次)</source>
      <translation>Eqh+ (before last)</translation>
    </message>
    <message>
      <source>Eqh-(当前)</source>
      <translation>Eqh- (present)</translation>
    </message>
    <message>
      <source>Eqh-(上次)</source>
      <translation>Eqh- (last)</translation>
    </message>
    <message>
      <source>Eqh-(前次)</source>
      <translation>Eqh- (before last)</translation>
    </message>
    <message>
      <source>时间</source>
      <translation>Time</translation>
    </message>
    <message>
      <source>电压(V)</source>
      <translation>Voltage (V)</translation>
    </message>
    <message>
      <source>电流(A)</source>
      <translation>Current (A)</translation>
    </message>
    <message>
      <source>有功功率   (W)</source>
      <translation>Active power (W)</translation>
    </message>
    <message>
      <source>无功功率(Var)
</source>
      <translation>Reactive power (Var)
</translation>
    </message>
    <message>
      <source>视在功率(VA)</source>
      <translation>Apparent power (VA)</translation>
    </message>
    <message>
      <source>功率因数</source>
      <translation>Power factor</translation>
    </message>
    <message>
      <source>夹角(I-U)</source>
      <translation>Angle (I-U)</translation>
    </message>
    <message>
      <source>电压频率</source>
      <translation>Voltage freq.</translation>
    </message>
    <message>
      <source>电流频率</source>
      <translation>Current freq.</translation>
    </message>
    <message>
      <source>电压峰值+ （备用）</source>
      <translation>Voltage peak+ (spare)</translation>
    </message>
    <message>
      <source>电压峰值- （备用）</source>
      <translation>Voltage peak- (spare)</translation>
    </message>
    <message>
      <source>电流峰值+ （备用）</source>
      <translation>Current peak+ (spare)</translation>
    </message>
    <message>
      <source>电流峰值- （备用）</source>
      <translation>Current peak- (spare)</translation>
    </message>
    <message>
      <source>功率峰值+ （备用）</source>
      <translation>Power peak+ (spare)</translation>
    </message>
    <message>
      <source>功率峰值- （备用）</source>
      <translation>Power peak- (spare)</translation>
    </message>
    <message>
      <source>U波峰系数（备用）</source>
      <translation>U crest factor (spare)</translation>
    </message>
    <message>
      <source>I波峰系数（备用）</source>
      <translation>I crest factor (spare)</translation>
    </message>
    <message>
      <source>THD-U  （备用）</source>
      <translation>THD-U (spare)</translation>
    </message>
    <message>
      <source>THD-I  （备用）</source>
      <translation>THD-I (spare)</translation>
    </message>
    <message>
      <source>积分时间</source>
      <translation>Integr. time</translation>
    </message>
    <message>
      <source>总有功  电能</source>
      <translation>Total active energy</translation>
    </message>
    <message>
      <source>正有功  电能</source>
      <translation>Active energy import</translation>
    </message>
    <message>
      <source>负有功  电能</source>
      <translation>Active energy export</translation>
    </message>
    <message>
      <source>总安时  （备用）</source>
      <translation>Total Ah (spare)</translation>
    </message>
    <message>
      <source>正安时  （备用）</source>
      <translation>Positive Ah (spare)</translation>
    </message>
    <message>
      <source>负安时  （备用）</source>
      <translation>Negative Ah (spare)</translation>
    </message>
    <message>
      <source>电压峰值+  （备用）</source>
      <translation>Voltage peak+ (spare)</translation>
    </message>
    <message>
      <source>电压峰值-  （备用）</source>
      <translation>Voltage peak- (spare)</translation>
    </message>
    <message>
      <source>电流峰值+  （备用）</source>
      <translation>Current peak+ (spare)</translation>
    </message>
    <message>
      <source>电流峰值-  （备用）</source>
      <translation>Current peak- (spare)</translation>
    </message>
    <message>
      <source>功率峰值+  （备用）</source>
      <translation>Power peak+ (spare)</translation>
    </message>
    <message>
      <source>功率峰值-  （备用）</source>
      <translation>Power peak- (spare)</translation>
    </message>
    <message>
      <source>THD-U   （备用）</source>
      <translation>THD-U (spare)</translation>
    </message>
    <message>
      <source>THD-I   （备用）</source>
      <translation>THD-I (spare)</translation>
    </message>
    <message>
      <source>总安时   （备用）</source>
      <translation>Total Ah (spare)</translation>
    </message>
    <message>
      <source>正安时   （备用）</source>
      <translation>Positive Ah (spare)</translation>
    </message>
    <message>
      <source>负安时   （备用）</source>
      <translation>Negative Ah (spare)</translation>
    </message>
    <message>
      <source>A相谐波、波形</source>
      <translation>Phase A harmonics, waveform</translation>
    </message>
    <message>
      <source>1~~50次谐波数据 %   </source>
      <translation>Harmonics 1-50 (%)   </translation>
    </message>
    <message>
      <source>A相电压谐波</source>
      <translation>Phase A voltage harmonics</translation>
    </message>
    <message>
      <source>THDu：</source>
      <translation>THDu:</translation>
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
      <source>A相电流谐波</source>
      <translation>Phase A current harmonics</translation>
    </message>
    <message>
      <source>THDi：</source>
      <translation>THDi:</translation>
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
      <source>电压波形数据</source>
      <translation>Voltage waveform data</translation>
    </message>
    <message>
      <source>电流波形数据</source>
      <translation>Current waveform data</translation>
    </message>
    <message>
      <source>B相谐波、波形</source>
      <translation>Phase B harmonics, waveform</translation>
    </message>
    <message>
      <source>B相电压谐波</source>
      <translation>Phase B voltage harmonics</translation>
    </message>
    <message>
      <source>B相电流谐波</source>
      <translation>Phase B current harmonics</translation>
    </message>
    <message>
      <source>C相谐波、波形</source>
      <translation>Phase C harmonics, waveform</translation>
    </message>
    <message>
      <source>C相电压谐波</source>
      <translation>Phase C voltage harmonics</translation>
    </message>
    <message>
      <source>C相电流谐波</source>
      <translation>Phase C current harmonics</translation>
    </message>
    <message>
      <source>记录</source>
      <translation>Records</translation>
    </message>
    <message>
      <source>相</source>
      <translation>Ph.</translation>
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
      <source>视在(Va)</source>
      <translation>Apparent (Va)</translation>
    </message>
    <message>
      <source>角度</source>
      <translation>Angle</translation>
    </message>
    <message>
      <source>电压峰值+</source>
      <translation>Voltage peak+</translation>
    </message>
    <message>
      <source>电压峰值-</source>
      <translation>Voltage peak-</translation>
    </message>
    <message>
      <source>电流峰值+</source>
      <translation>Current peak+</translation>
    </message>
    <message>
      <source>电流峰值-</source>
      <translation>Current peak-</translation>
    </message>
    <message>
      <source>功率峰值+</source>
      <translation>Power peak+</translation>
    </message>
    <message>
      <source>功率峰值-</source>
      <translation>Power peak-</translation>
    </message>
    <message>
      <source>电压CF</source>
      <translation>Voltage CF</translation>
    </message>
    <message>
      <source>电流CF</source>
      <translation>Current CF</translation>
    </message>
    <message>
      <source>总有功电能</source>
      <translation>Total energy</translation>
    </message>
    <message>
      <source>总安时</source>
      <translation>Total Ah</translation>
    </message>
    <message>
      <source>正安时</source>
      <translation>Positive Ah</translation>
    </message>
    <message>
      <source>负安时</source>
      <translation>Negative Ah</translation>
    </message>
    <message>
      <source>THD标准</source>
      <translation>THD standard</translation>
    </message>
    <message>
      <source>基波电压</source>
      <translation>Fund. voltage</translation>
    </message>
    <message>
      <source>电压(谐波)</source>
      <translation>Voltage (harm.)</translation>
    </message>
    <message>
      <source>备用</source>
      <translation>Spare</translation>
    </message>
    <message>
      <source>基波电流</source>
      <translation>Fund. current</translation>
    </message>
    <message>
      <source>电流(谐波)</source>
      <translation>Current (harm.)</translation>
    </message>
    <message>
      <source>U谐波1</source>
      <translation>U harmonic 1</translation>
    </message>
    <message>
      <source>U谐波2</source>
      <translation>U harmonic 2</translation>
    </message>
    <message>
      <source>U谐波3</source>
      <translation>U harmonic 3</translation>
    </message>
    <message>
      <source>U谐波4</source>
      <translation>U harmonic 4</translation>
    </message>
    <message>
      <source>U谐波5</source>
      <translation>U harmonic 5</translation>
    </message>
    <message>
      <source>U谐波6</source>
      <translation>U harmonic 6</translation>
    </message>
    <message>
      <source>U谐波7</source>
      <translation>U harmonic 7</translation>
    </message>
    <message>
      <source>U谐波8</source>
      <translation>U harmonic 8</translation>
    </message>
    <message>
      <source>U谐波9</source>
      <translation>U harmonic 9</translation>
    </message>
    <message>
      <source>U谐波10</source>
      <translation>U harmonic 10</translation>
    </message>
    <message>
      <source>U谐波11</source>
      <translation>U harmonic 11</translation>
    </message>
    <message>
      <source>U谐波12</source>
      <translation>U harmonic 12</translation>
    </message>
    <message>
      <source>U谐波13</source>
      <translation>U harmonic 13</translation>
    </message>
    <message>
      <source>U谐波14</source>
      <translation>U harmonic 14</translation>
    </message>
    <message>
      <source>U谐波15</source>
      <translation>U harmonic 15</translation>
    </message>
    <message>
      <source>U谐波16</source>
      <translation>U harmonic 16</translation>
    </message>
    <message>
      <source>U谐波17</source>
      <translation>U harmonic 17</translation>
    </message>
    <message>
      <source>U谐波18</source>
      <translation>U harmonic 18</translation>
    </message>
    <message>
      <source>U谐波19</source>
      <translation>U harmonic 19</translation>
    </message>
    <message>
      <source>U谐波20</source>
      <translation>U harmonic 20</translation>
    </message>
    <message>
      <source>U谐波21</source>
      <translation>U harmonic 21</translation>
    </message>
    <message>
      <source>U谐波22</source>
      <translation>U harmonic 22</translation>
    </message>
    <message>
      <source>U谐波23</source>
      <translation>U harmonic 23</translation>
    </message>
    <message>
      <source>U谐波24</source>
      <translation>U harmonic 24</translation>
    </message>
    <message>
      <source>U谐波25</source>
      <translation>U harmonic 25</translation>
    </message>
    <message>
      <source>U谐波26</source>
      <translation>U harmonic 26</translation>
    </message>
    <message>
      <source>U谐波27</source>
      <translation>U harmonic 27</translation>
    </message>
    <message>
      <source>U谐波28</source>
      <translation>U harmonic 28</translation>
    </message>
    <message>
      <source>U谐波29</source>
      <translation>U harmonic 29</translation>
    </message>
    <message>
      <source>U谐波30</source>
      <translation>U harmonic 30</translation>
    </message>
    <message>
      <source>U谐波31</source>
      <translation>U harmonic 31</translation>
    </message>
    <message>
      <source>U谐波32</source>
      <translation>U harmonic 32</translation>
    </message>
    <message>
      <source>U谐波33</source>
      <translation>U harmonic 33</translation>
    </message>
    <message>
      <source>U谐波34</source>
      <translation>U harmonic 34</translation>
    </message>
    <message>
      <source>U谐波35</source>
      <translation>U harmonic 35</translation>
    </message>
    <message>
      <source>U谐波36</source>
      <translation>U harmonic 36</translation>
    </message>
    <message>
      <source>U谐波37</source>
      <translation>U harmonic 37</translation>
    </message>
    <message>
      <source>U谐波38</source>
      <translation>U harmonic 38</translation>
    </message>
    <message>
      <source>U谐波39</source>
      <translation>U harmonic 39</translation>
    </message>
    <message>
      <source>U谐波40</source>
      <translation>U harmonic 40</translation>
    </message>
    <message>
      <source>U谐波41</source>
      <translation>U harmonic 41</translation>
    </message>
    <message>
      <source>U谐波42</source>
      <translation>U harmonic 42</translation>
    </message>
    <message>
      <source>U谐波43</source>
      <translation>U harmonic 43</translation>
    </message>
    <message>
      <source>U谐波44</source>
      <translation>U harmonic 44</translation>
    </message>
    <message>
      <source>U谐波45</source>
      <translation>U harmonic 45</translation>
    </message>
    <message>
      <source>U谐波46</source>
      <translation>U harmonic 46</translation>
    </message>
    <message>
      <source>U谐波47</source>
      <translation>U harmonic 47</translation>
    </message>
    <message>
      <source>U谐波48</source>
      <translation>U harmonic 48</translation>
    </message>
    <message>
      <source>U谐波49</source>
      <translation>U harmonic 49</translation>
    </message>
    <message>
      <source>U谐波50</source>
      <translation>U harmonic 50</translation>
    </message>
    <message>
      <source>I谐波1</source>
      <translation>I harmonic 1</translation>
    </message>
    <message>
      <source>I谐波2</source>
      <translation>I harmonic 2</translation>
    </message>
    <message>
      <source>I谐波3</source>
      <translation>I harmonic 3</translation>
    </message>
    <message>
      <source>I谐波4</source>
      <translation>I harmonic 4</translation>
    </message>
    <message>
      <source>I谐波5</source>
      <translation>I harmonic 5</translation>
    </message>
    <message>
      <source>I谐波6</source>
      <translation>I harmonic 6</translation>
    </message>
    <message>
      <source>I谐波7</source>
      <translation>I harmonic 7</translation>
    </message>
    <message>
      <source>I谐波8</source>
      <translation>I harmonic 8</translation>
    </message>
    <message>
      <source>I谐波9</source>
      <translation>I harmonic 9</translation>
    </message>
    <message>
      <source>I谐波10</source>
      <translation>I harmonic 10</translation>
    </message>
    <message>
      <source>I谐波11</source>
      <translation>I harmonic 11</translation>
    </message>
    <message>
      <source>I谐波12</source>
      <translation>I harmonic 12</translation>
    </message>
    <message>
      <source>I谐波13</source>
      <translation>I harmonic 13</translation>
    </message>
    <message>
      <source>I谐波14</source>
      <translation>I harmonic 14</translation>
    </message>
    <message>
      <source>I谐波15</source>
      <translation>I harmonic 15</translation>
    </message>
    <message>
      <source>I谐波16</source>
      <translation>I harmonic 16</translation>
    </message>
    <message>
      <source>I谐波17</source>
      <translation>I harmonic 17</translation>
    </message>
    <message>
      <source>I谐波18</source>
      <translation>I harmonic 18</translation>
    </message>
    <message>
      <source>I谐波19</source>
      <translation>I harmonic 19</translation>
    </message>
    <message>
      <source>I谐波20</source>
      <translation>I harmonic 20</translation>
    </message>
    <message>
      <source>I谐波21</source>
      <translation>I harmonic 21</translation>
    </message>
    <message>
      <source>I谐波22</source>
      <translation>I harmonic 22</translation>
    </message>
    <message>
      <source>I谐波23</source>
      <translation>I harmonic 23</translation>
    </message>
    <message>
      <source>I谐波24</source>
      <translation>I harmonic 24</translation>
    </message>
    <message>
      <source>I谐波25</source>
      <translation>I harmonic 25</translation>
    </message>
    <message>
      <source>I谐波26</source>
      <translation>I harmonic 26</translation>
    </message>
    <message>
      <source>I谐波27</source>
      <translation>I harmonic 27</translation>
    </message>
    <message>
      <source>I谐波28</source>
      <translation>I harmonic 28</translation>
    </message>
    <message>
      <source>I谐波29</source>
      <translation>I harmonic 29</translation>
    </message>
    <message>
      <source>I谐波30</source>
      <translation>I harmonic 30</translation>
    </message>
    <message>
      <source>I谐波31</source>
      <translation>I harmonic 31</translation>
    </message>
    <message>
      <source>I谐波32</source>
      <translation>I harmonic 32</translation>
    </message>
    <message>
      <source>I谐波33</source>
      <translation>I harmonic 33</translation>
    </message>
    <message>
      <source>I谐波34</source>
      <translation>I harmonic 34</translation>
    </message>
    <message>
      <source>I谐波35</source>
      <translation>I harmonic 35</translation>
    </message>
    <message>
      <source>I谐波36</source>
      <translation>I harmonic 36</translation>
    </message>
    <message>
      <source>I谐波37</source>
      <translation>I harmonic 37</translation>
    </message>
    <message>
      <source>I谐波38</source>
      <translation>I harmonic 38</translation>
    </message>
    <message>
      <source>I谐波39</source>
      <translation>I harmonic 39</translation>
    </message>
    <message>
      <source>I谐波40</source>
      <translation>I harmonic 40</translation>
    </message>
    <message>
      <source>I谐波41</source>
      <translation>I harmonic 41</translation>
    </message>
    <message>
      <source>I谐波42</source>
      <translation>I harmonic 42</translation>
    </message>
    <message>
      <source>I谐波43</source>
      <translation>I harmonic 43</translation>
    </message>
    <message>
      <source>I谐波44</source>
      <translation>I harmonic 44</translation>
    </message>
    <message>
      <source>I谐波45</source>
      <translation>I harmonic 45</translation>
    </message>
    <message>
      <source>I谐波46</source>
      <translation>I harmonic 46</translation>
    </message>
    <message>
      <source>I谐波47</source>
      <translation>I harmonic 47</translation>
    </message>
    <message>
      <source>I谐波48</source>
      <translation>I harmonic 48</translation>
    </message>
    <message>
      <source>I谐波49</source>
      <translation>I harmonic 49</translation>
    </message>
    <message>
      <source>I谐波50</source>
      <translation>I harmonic 50</translation>
    </message>
    <message>
      <source>测量模式</source>
      <translation>Meas. mode</translation>
    </message>
  </context>
</TS>
