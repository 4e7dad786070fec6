export { DeviceScreen, disconnectAction, type DeviceScreenProps } from "./DeviceScreen";
export { useConnectionSupervisor } from "./supervision";
