export { ExportScreen, type ExportScreenProps } from "./ExportScreen";
export { useExportFlows, type ExportFlowDeps } from "./flows";
