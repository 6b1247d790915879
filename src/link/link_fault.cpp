/*
 * Turns failures of the link and of the serial port into text for the operator. The overload for a
 * whole fault chooses between the two word lists, and reason_line builds on it for the failures
 * worth explaining under a message. Texts are looked up at each call, so they follow the
 * translator installed at that moment.
 */
#include "link/link_fault.h"

#include <QCoreApplication>

namespace dpm::link {

QString describe(PortError error) {
    switch (error) {
    case PortError::None:
        return {};
    case PortError::NoSuchPort:
        return QCoreApplication::translate("dpm::link", "串口号不存在");
    case PortError::Missing:
        return QCoreApplication::translate("dpm::link", "串口设备不存在");
    case PortError::Busy:
        return QCoreApplication::translate("dpm::link", "串口被占用");
    case PortError::Denied:
        return QCoreApplication::translate("dpm::link", "无权打开串口（用户须属于dialout组）");
    case PortError::BadSettings:
        return QCoreApplication::translate("dpm::link", "串口参数设置失败");
    case PortError::Lost:
        return QCoreApplication::translate("dpm::link", "串口已断开");
    case PortError::Other:
        return QCoreApplication::translate("dpm::link", "串口错误");
    }
    // Reached only by a value outside the enumeration. With no default label above, compilers can
    // warn when a new enumerator has no text.
    return {};
}

QString describe(LinkError error) {
    switch (error) {
    case LinkError::Busy:
        return QCoreApplication::translate("dpm::link", "另一次通讯正在进行");
    case LinkError::NoPort:
        return QCoreApplication::translate("dpm::link", "未选择串口");
    case LinkError::BadRequest:
        return QCoreApplication::translate("dpm::link", "请求无法编码");
    case LinkError::Port:
        return QCoreApplication::translate("dpm::link", "串口无法使用");
    case LinkError::NotConnected:
        return QCoreApplication::translate("dpm::link", "网络未连接");
    case LinkError::NoReply:
        return QCoreApplication::translate("dpm::link", "仪表无回复");
    case LinkError::BadReply:
        return QCoreApplication::translate("dpm::link", "回复错误（校验或长度）");
    case LinkError::Aborted:
        return QCoreApplication::translate("dpm::link", "已停止");
    case LinkError::GatewayModbusTcp:
        return QCoreApplication::translate("dpm::link",
                                           "网关似为Modbus TCP模式，请改用Modbus TCP连接");
    case LinkError::GatewayRtuOverTcp:
        return QCoreApplication::translate(
            "dpm::link", "网关似为RTU over TCP（透传）模式，请改用RTU over TCP连接");
    }
    return {};
}

QString describe(const LinkFault& f) {
    // Only a Port fault uses the port and where fields, so its general wording is replaced by the
    // port's own reason. Such a fault needs a PortError other than None, or the text starts at the
    // colon.
    if (f.error != LinkError::Port) return describe(f.error);
    return describe(f.port) + QCoreApplication::translate("dpm::link", "：") + f.where;
}

QString reason_line(const LinkFault& f) {
    switch (f.error) {
    case LinkError::Port:
    case LinkError::NotConnected:
    case LinkError::GatewayModbusTcp:
    case LinkError::GatewayRtuOverTcp:
        return QLatin1Char('\n') + describe(f);
    // NoReply, BadReply, Aborted and the rest add nothing, so a caller can append the result
    // without testing it. A new LinkError also ends here until it is listed above.
    default:
        return {};
    }
}

} // namespace dpm::link
